#!/usr/bin/env bash
# slurm-stop.sh [--remove] DIR
# Stops the cluster slurm-start.sh started in DIR: cancels its jobs, then
# ends slurmd, slurmctld and munged by the ids in their pid files and waits
# until they are gone. --remove then deletes DIR. A DIR with nothing running
# is fine. Fails, saying which, when a daemon does not end.
set -euo pipefail

fail() { echo "slurm-stop.sh: $*" >&2; exit 1; }

remove=0
if [ "${1:-}" = "--remove" ]; then remove=1; shift; fi
[ $# -eq 1 ] || fail "usage: slurm-stop.sh [--remove] DIR"
dir=$1

# The process of a pid file, if it still runs the program named.
running() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  [ -n "$pid" ] && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = "$2" ] && echo "$pid"
}

if [ -f "$dir/slurm.conf" ] && running "$dir/slurmctld.pid" slurmctld >/dev/null; then
  export SLURM_CONF="$dir/slurm.conf"
  jobs=$(timeout 10 squeue -h -o %A 2>/dev/null || true)
  if [ -n "$jobs" ]; then
    # shellcheck disable=SC2086
    timeout 10 scancel $jobs 2>/dev/null || true
    for _ in $(seq 150); do
      [ -z "$(timeout 10 squeue -h -o %A 2>/dev/null || true)" ] && break
      sleep 0.2
    done
  fi
fi

stuck=()
for daemon in slurmd:slurmd.pid slurmctld:slurmctld.pid munged:munge/munged.pid; do
  name=${daemon%%:*}
  pid=$(running "$dir/${daemon#*:}" "$name") || continue
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    stuck+=("$name ($pid) needed SIGKILL")
  fi
done
if [ "$remove" -eq 1 ]; then
  rm -rf "$dir"
fi
[ "${#stuck[@]}" -eq 0 ] || fail "${stuck[*]}"
