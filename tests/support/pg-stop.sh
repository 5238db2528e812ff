#!/usr/bin/env bash
# pg-stop.sh [--remove] DIR
# Stops the server pg-start.sh started in DIR (fast: sessions are ended) and
# waits until it is gone; --remove then deletes DIR. A DIR whose server is not
# running is fine. Fails, saying why, when the server does not stop.
set -euo pipefail

fail() { echo "pg-stop.sh: $*" >&2; exit 1; }

remove=0
if [ "${1:-}" = "--remove" ]; then remove=1; shift; fi
[ $# -eq 1 ] || fail "usage: pg-stop.sh [--remove] DIR"
dir=$1

if [ -f "$dir/data/postmaster.pid" ]; then
  bindir=""
  for candidate in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
    if [ -x "$candidate/pg_ctl" ]; then bindir=$candidate; break; fi
  done
  [ -n "$bindir" ] || fail "pg_ctl is not installed, and $dir/data has a server pid file"
  as_server() { "$@"; }
  if [ "$(id -u)" -eq 0 ]; then as_server() { runuser -u postgres -- "$@"; }; fi
  if as_server "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    out=$(as_server "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop 2>&1) \
      || fail "the server in $dir/data did not stop: $out"
  fi
fi
if [ "$remove" -eq 1 ]; then
  rm -rf "$dir"
fi
