#!/usr/bin/env bash
# The single-node cluster of slurm-start.sh runs an array and slurm-stop.sh
# ends every daemon it started.
#   tst_slurm_single_node.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: tst_slurm_single_node.sh DIR}

fail() { echo "FAIL: $*" >&2; exit 1; }

"$here/slurm-stop.sh" --remove "$dir"
conf=$("$here/slurm-start.sh" "$dir") || fail "slurm-start.sh could not start the cluster"
trap '"$here/slurm-stop.sh" "$dir" || true' EXIT
[ "$conf" = "$(cd "$dir" && pwd)/slurm.conf" ] || fail "slurm-start.sh printed '$conf', not the configuration's path"
export SLURM_CONF=$conf

cat > "$dir/task.sh" <<'TASK'
#!/bin/bash
echo "$SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT: $1" > "$2/task-$SLURM_ARRAY_TASK_ID.out"
TASK
chmod +x "$dir/task.sh"
job=$(sbatch --parsable --array=0-3%2 -o /dev/null "$dir/task.sh" "an argument" "$dir") || fail "sbatch refused the array"
for _ in $(seq 1200); do
  [ -z "$(timeout 10 squeue -h -j "$job" 2>/dev/null || true)" ] && break
  sleep 0.1
done
[ -z "$(timeout 10 squeue -h -j "$job" 2>/dev/null || true)" ] || fail "the array $job did not end in 2 minutes"
for task in 0 1 2 3; do
  [ "$(cat "$dir/task-$task.out" 2>/dev/null)" = "$task of 4: an argument" ] \
    || fail "task $task wrote '$(cat "$dir/task-$task.out" 2>/dev/null)'"
done

pids=$(cat "$dir/slurmctld.pid" "$dir/slurmd.pid" "$dir/munge/munged.pid")
trap - EXIT
"$here/slurm-stop.sh" "$dir" || fail "slurm-stop.sh did not stop the cluster"
for pid in $pids; do
  [ ! -d "/proc/$pid" ] || fail "process $pid ($(cat /proc/"$pid"/comm 2>/dev/null)) still runs after slurm-stop.sh"
done
"$here/slurm-stop.sh" --remove "$dir"
echo "PASS: a 4-task array ran on the single-node cluster, and every daemon ended"
