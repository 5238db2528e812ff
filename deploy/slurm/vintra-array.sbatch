#!/bin/bash
# A job list as a Slurm array: each array task runs its share of JOBS.tsv.
#
#   sbatch --array=0-(N-1) deploy/slurm/vintra-array.sbatch JOBS.tsv TEMPLATE OUT_DIR N [RESULTS_URL]
#
#   JOBS.tsv     the job list (a header line; columns id, start, and the
#                template's variables)
#   TEMPLATE     the template (.qtp or .qtpj) every job is captured with
#   OUT_DIR      a folder every node sees: each job's journal (ID.journal.sqlite)
#                and, without RESULTS_URL, its ID.csv and done mark
#   N            the number of tasks, the size of the array
#   RESULTS_URL  postgresql://USER@HOST/DB: the rows go to PostgreSQL. Keep the
#                password out of it (sbatch arguments are shown by squeue and
#                sacct): ~/.pgpass or PGPASSWORD on the nodes.
#
# Everything is passed as arguments: `sbatch --export=...` makes slurmd build
# a login environment for each task (10 s a task measured). N is an argument
# too, not SLURM_ARRAY_TASK_COUNT, because an index resubmitted alone sees an
# array of one task and would take the whole list.
#
# The jobs of one site stay in one task, and which jobs a task takes depends
# only on the list, N and the task's index, so a resubmitted index takes the
# same jobs. A job already finished is not run again; one cut short resumes
# from its journal in OUT_DIR.
#
# What a task's exit code says (sacct's ExitCode column, "CODE:SIGNAL"):
#   0   every job of the share finished (or had nothing to capture)
#   75  a job can be tried again: a page did not load, the task was stopped,
#       the database did not answer. Resubmit the index.
#   64  wrong arguments, a bad job list or a template that cannot load:
#       resubmitting cannot help; fix the cause first.
# A task killed outright (node lost, out of memory: ExitCode 0:9, states
# NODE_FAIL, OUT_OF_MEMORY, TIMEOUT) is resubmitted like a 75.
#
# Resubmitting the failed indices of array job JOBID with the same arguments:
#   failed=$(sacct -n -X -P -j JOBID -o JobID,State,ExitCode |
#            awk -F'|' '$2 !~ /^(COMPLETED|PENDING|RUNNING)/ && $3 !~ /^64:/ { sub(/.*_/, "", $1); print $1 }' |
#            paste -sd, -)
#   sbatch --array="$failed" deploy/slurm/vintra-array.sbatch JOBS.tsv TEMPLATE OUT_DIR N [RESULTS_URL]
# (without accounting, `scontrol -o show job JOBID` gives ArrayTaskId,
# JobState and ExitCode for a few minutes after the tasks end), and what
# each job came to: vintra --jobs-status RESULTS_URL (or OUT_DIR).
#
# Slurm sends SIGTERM at the time limit and on scancel: the task ends at the
# next page with every page kept, and exits 75.
#
#SBATCH --job-name=vintra
#SBATCH --output=vintra-%A_%a.out
#SBATCH --cpus-per-task=2
#SBATCH --time=12:00:00
# A capture and its browser processes held 700 MB at most on the demo site
# (resident, summed over the processes): where a cluster's default memory a
# task is smaller, ask for more on the sbatch line (sbatch --mem=2G ...;
# options given there win over those here).
# SIGTERM to the batch shell (B:), which is the program itself after exec,
# three minutes before the time limit: the page being read ends and is kept.
#SBATCH --signal=B:TERM@180
set -euo pipefail

usage() {
  echo "usage: sbatch --array=0-(N-1) $0 JOBS.tsv TEMPLATE OUT_DIR N [RESULTS_URL]" >&2
  exit 64
}
[ "$#" -eq 4 ] || [ "$#" -eq 5 ] || usage
jobs_file=$1 template=$2 out_dir=$3 task_count=$4 results=${5:-}

[[ "$task_count" =~ ^[1-9][0-9]*$ ]] || { echo "N must be a whole number of tasks, not '$task_count'" >&2; exit 64; }
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || { echo "not an array task: submit with sbatch --array=0-$((task_count - 1))" >&2; exit 64; }
[ "$SLURM_ARRAY_TASK_ID" -lt "$task_count" ] || {
  echo "array index $SLURM_ARRAY_TASK_ID is outside 0-$((task_count - 1)): N is $task_count" >&2
  exit 64
}

args=(--jobs "$jobs_file" --capture "$template" --out-dir "$out_dir"
      --task-index "$SLURM_ARRAY_TASK_ID" --task-count "$task_count")
[ -z "$results" ] || args+=(--results "$results")

# exec: Slurm's SIGTERM reaches the program itself, and its exit code is the task's.
exec vintra "${args[@]}"
