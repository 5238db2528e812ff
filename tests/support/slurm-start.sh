#!/usr/bin/env bash
# slurm-start.sh DIR
# Starts a single-node Slurm cluster of its own in DIR: munged on its own
# socket and key, slurmctld and slurmd on free ports, with their
# configuration, state, spool, pid and log files all in DIR. Waits until the
# node is idle, then prints the configuration's path; clients find the
# cluster with SLURM_CONF set to it (DIR/slurm.env exports it). Runs as root
# (slurmd starts jobs as their users). Stop it with slurm-stop.sh DIR.
# When a daemon cannot start, says why, stops what it started and fails:
# never a skip.
set -euo pipefail

fail() { echo "slurm-start.sh: $*" >&2; exit 1; }

# Whatever ends this script before the node is idle stops what it started.
started=0
cleanup() {
  if [ "$started" -eq 1 ] && [ "$ready" -eq 0 ]; then
    "$here/slurm-stop.sh" "$dir" >/dev/null 2>&1 || echo "slurm-start.sh: could not stop what it started in $dir" >&2
  fi
}
ready=0

[ $# -eq 1 ] || { echo "usage: slurm-start.sh DIR" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "slurm-start.sh: slurmd must run as root" >&2; exit 1; }
for program in munged slurmctld slurmd sinfo; do
  command -v "$program" >/dev/null \
    || { echo "slurm-start.sh: $program is not installed; run scripts/setup-deps.sh" >&2; exit 1; }
done
mkdir -p "$1" || fail "cannot make $1"
for pidfile in "$1"/munge/munged.pid "$1"/slurmctld.pid "$1"/slurmd.pid; do
  if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
    echo "slurm-start.sh: $1 already has a running daemon (pid $(cat "$pidfile")); stop it with slurm-stop.sh $1" >&2
    exit 1
  fi
done
dir=$(cd "$1" && pwd)
node=$(hostname -s)

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()' \
    || fail "no free port found on 127.0.0.1"
}

# A log's last lines, for the reason a daemon gave.
said() { tail -n 15 "$1" 2>/dev/null || echo "(no log at $1)"; }

trap cleanup EXIT
started=1

# munged: its own key, socket and files; --force since it runs as root.
mkdir -p "$dir/munge" || fail "cannot make $dir/munge"
chmod 700 "$dir/munge"
if [ ! -s "$dir/munge/munge.key" ]; then
  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none || fail "cannot make a munge key"
  chmod 400 "$dir/munge/munge.key"
fi
munged --force --socket="$dir/munge/munge.sock" --key-file="$dir/munge/munge.key" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
  --seed-file="$dir/munge/munged.seed" 2>>"$dir/munge/munged.log" \
  || fail "munged did not start: $(said "$dir/munge/munged.log")"
for _ in $(seq 100); do
  [ -S "$dir/munge/munge.sock" ] && break
  sleep 0.1
done
[ -S "$dir/munge/munge.sock" ] || fail "munged made no socket: $(said "$dir/munge/munged.log")"

mkdir -p "$dir/state" "$dir/spool" || fail "cannot make the state and spool folders in $dir"
cpus=$(nproc)
cat > "$dir/slurm.conf" <<CONF
ClusterName=vintra-test
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.sock
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SchedulerParameters=defer_batch=0
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1000 State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
echo "export SLURM_CONF=$dir/slurm.conf" > "$dir/slurm.env"
export SLURM_CONF="$dir/slurm.conf"

slurmctld -f "$dir/slurm.conf" -i 2>>"$dir/slurmctld.log" \
  || fail "slurmctld did not start: $(said "$dir/slurmctld.log")"
slurmd -f "$dir/slurm.conf" -N "$node" 2>>"$dir/slurmd.log" \
  || fail "slurmd did not start: $(said "$dir/slurmd.log")"

# A daemon that has gone, or never wrote its pid file, will not make the node idle.
gone() {
  local pid
  pid=$(cat "$dir/$1.pid" 2>/dev/null) || { [ "$2" -gt 50 ]; return; }
  [ ! -d "/proc/$pid" ]
}
state=""
for tick in $(seq 600); do
  state=$(timeout 5 sinfo -h -N -o %t 2>/dev/null || true)
  [ "$state" = "idle" ] && break
  for daemon in slurmctld slurmd; do
    if gone "$daemon" "$tick"; then
      fail "$daemon stopped: $(said "$dir/$daemon.log")"
    fi
  done
  sleep 0.1
done
[ "$state" = "idle" ] || fail "the node $node is not idle after 60 s (state: ${state:-none}); slurmctld says:
$(said "$dir/slurmctld.log")
slurmd says:
$(said "$dir/slurmd.log")"
ready=1
echo "$dir/slurm.conf"
