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

# slurmd and slurmctld together, then munged, which they use to the end.
stuck=()
end_daemons() {
  local pids=() names=() entry name pid
  for entry in "$@"; do
    name=${entry%%:*}
    pid=$(running "$dir/${entry#*:}" "$name") || continue
    kill "$pid" 2>/dev/null || true
    pids+=("$pid")
    names+=("$name")
  done
  for _ in $(seq 150); do
    local left=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && left=1; done
    [ "$left" -eq 0 ] && return 0
    sleep 0.1
  done
  for i in "${!pids[@]}"; do
    if kill -0 "${pids[$i]}" 2>/dev/null; then
      kill -9 "${pids[$i]}" 2>/dev/null || true
      stuck+=("${names[$i]} (${pids[$i]}) needed SIGKILL")
    fi
  done
}
end_daemons slurmd:slurmd.pid slurmctld:slurmctld.pid
end_daemons munged:munge/munged.pid
if [ "$remove" -eq 1 ]; then
  rm -rf "$dir"
fi
[ "${#stuck[@]}" -eq 0 ] || fail "${stuck[*]}"
