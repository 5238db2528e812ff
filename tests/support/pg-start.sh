#!/usr/bin/env bash
# pg-start.sh [--fresh] DIR
# Starts a PostgreSQL server of its own in DIR, on a free port of 127.0.0.1,
# and prints its connection URL (also kept in DIR/url). DIR/data holds the
# cluster, DIR/pg.log the server's log, DIR/port the port, DIR itself the
# socket. Run on a DIR whose server was stopped, it starts the same cluster on
# the same port again. --fresh stops and removes what DIR held first.
#
# As root the server runs as the postgres user (initdb refuses root). The
# postgres role connects without a password; any other role must give one
# (scram-sha-256), so that tests can check a wrong password.
# When the server cannot start, says why and fails: never a skip.
set -euo pipefail

fail() { echo "pg-start.sh: $*" >&2; exit 1; }

fresh=0
if [ "${1:-}" = "--fresh" ]; then fresh=1; shift; fi
[ $# -eq 1 ] || fail "usage: pg-start.sh [--fresh] DIR"
here=$(cd "$(dirname "$0")" && pwd)

bindir=""
for candidate in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
  if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then bindir=$candidate; break; fi
done
[ -n "$bindir" ] || fail "no PostgreSQL server is installed (initdb and pg_ctl under /usr/lib/postgresql/*/bin); run scripts/setup-deps.sh"

if [ "$fresh" -eq 1 ] && [ -e "$1" ]; then
  "$here/pg-stop.sh" --remove "$1"
fi
mkdir -p "$1" || fail "cannot make $1"
dir=$(cd "$1" && pwd)

# The server's user: postgres when started by root, otherwise whoever runs this.
as_server() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || fail "there is no postgres user to run the server as (is the postgresql package installed?)"
  chown postgres: "$dir" || fail "cannot give $dir to the postgres user"
  as_server() { runuser -u postgres -- "$@"; }
fi
chmod 700 "$dir"
as_server test -w "$dir" || fail "the server's user cannot write $dir (a parent folder it cannot enter?)"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()' \
    || fail "no free port found on 127.0.0.1"
}

fresh_cluster=0
if [ ! -f "$dir/data/PG_VERSION" ]; then
  fresh_cluster=1
  rm -rf "$dir/data"
  log=$(as_server "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync 2>&1) \
    || fail "initdb failed in $dir/data:
$log"
  port=$(free_port)
  # A socket path past 107 bytes cannot be made: TCP only then.
  sockets="$dir"
  if [ $(( ${#dir} + 20 )) -gt 107 ]; then sockets=""; fi
  as_server tee -a "$dir/data/postgresql.conf" >/dev/null <<CONF
port = $port
listen_addresses = '127.0.0.1'
unix_socket_directories = '$sockets'
lc_messages = 'C'
CONF
  as_server tee "$dir/data/pg_hba.conf" >/dev/null <<HBA
local all all trust
host all postgres 127.0.0.1/32 trust
host all all 127.0.0.1/32 scram-sha-256
HBA
  echo "$port" > "$dir/port"
fi
port=$(cat "$dir/port") || fail "$dir/port is missing: start again with --fresh"
url="postgresql://postgres@127.0.0.1:$port/postgres"

if ! as_server "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
  for attempt in 1 2 3; do
    seen=0
    if [ -f "$dir/pg.log" ]; then seen=$(wc -l < "$dir/pg.log"); fi
    if as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/pg.log" -w -t 60 start >/dev/null 2>&1; then
      break
    fi
    said=$(tail -n +"$((seen + 1))" "$dir/pg.log" 2>/dev/null | tail -n 20 || true)
    # A new cluster's port can be taken between choosing and starting: another one.
    if [ "$fresh_cluster" -eq 1 ] && [ "$attempt" -lt 3 ] && grep -q "could not bind" <<<"$said"; then
      port=$(free_port)
      echo "port = $port" | as_server tee -a "$dir/data/postgresql.conf" >/dev/null
      echo "$port" > "$dir/port"
      url="postgresql://postgres@127.0.0.1:$port/postgres"
      continue
    fi
    fail "the server in $dir/data did not start on port $port; its log says:
$said"
  done
fi
echo "$url" > "$dir/url"
echo "$url"
