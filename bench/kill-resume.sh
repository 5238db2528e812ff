#!/usr/bin/env bash
# Kills a headless capture with SIGKILL at random moments, resumes it each
# time, and checks the file at the end against the site: every record once.
# After each kill it also writes what the journal kept and checks that no
# row of a page reported as taken before the last one is missing.
#
#   bench/kill-resume.sh [PAGES] [KILLS]      (default 1000 pages, 5 kills)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/serve-folder.sh
PAGES=${1:-1000}
KILLS=${2:-5}
PER_PAGE=25
VINTRA=${VINTRA:-build/bin/vintra}
[ -x "$VINTRA" ] || { echo "build first: $VINTRA is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --log-level=3"

work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

# The site: page n lists records n-1 .. n-25 and links to page n+1.
python3 - "$work/site" "$PAGES" "$PER_PAGE" <<'PY'
import os, sys
folder, pages, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder)
for n in range(1, pages + 1):
    rows = "".join(f"<tr class='record'><td class='name'>Record {n}-{r}</td><td class='page'>{n}</td></tr>"
                   for r in range(1, per + 1))
    nxt = f"<a rel='next' href='p{n + 1}.html'>Next</a>" if n < pages else ""
    with open(f"{folder}/p{n}.html", "w") as f:
        f.write(f"<html><body><table id='results'>{rows}</table>{nxt}</body></html>")
PY
serve_folder "$work/site"
server_pid=$SERVED_PID

cat > "$work/list.qtpj" <<JSON
{"format": 1, "name": "List", "author": "bench", "start": "${SERVED_BASE}p1.html",
 "records": "#results tr.record",
 "columns": [{"caption": "Name", "width": 200, "selector": ".name"},
             {"caption": "Page", "width": 60, "selector": ".page"}],
 "next": {"kind": "link", "selector": "a[rel~='next']"}}
JSON

journal="$work/journal.sqlite"
lost=0
kills=0
finished=0
resume=()
while [ "$kills" -lt "$KILLS" ]; do
  "$VINTRA" --capture "$work/list.qtpj" --journal "$journal" --out "$work/final.csv" "${resume[@]}" \
    >"$work/run.out" 2>"$work/run.err" &
  pid=$!
  sleep "$(python3 -c 'import random; print(round(random.uniform(2, 6), 1))')"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || { cat "$work/run.err" >&2; exit 1; }
    echo "the capture ended before kill $((kills + 1)); use more pages for more kills"
    finished=1
    break
  fi
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  kills=$((kills + 1))
  resume=(--resume)
  # Pages reported as taken: all but the last are past their commit.
  last=$(grep -o '^page [0-9]*' "$work/run.out" | tail -1 | cut -d' ' -f2)
  last=${last:-0}
  "$VINTRA" --restore --journal "$journal" --out "$work/kept.csv" >/dev/null 2>&1 || true
  missing=$(python3 - "$work/kept.csv" "$last" "$PER_PAGE" <<'PY'
import csv, sys
path, last, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
try:
    with open(path, encoding="utf-8-sig", newline="") as f:
        kept = {row[0] for row in list(csv.reader(f))[1:]}
except FileNotFoundError:
    kept = set()
print(sum(1 for n in range(1, last) for r in range(1, per + 1) if f"Record {n}-{r}" not in kept))
PY
)
  lost=$((lost + missing))
  echo "kill $kills: after page $last reported; rows of finished pages missing from the journal: $missing"
done

if [ "$finished" = 0 ]; then
  "$VINTRA" --capture "$work/list.qtpj" --journal "$journal" --out "$work/final.csv" "${resume[@]}" \
    >"$work/run.out" 2>"$work/run.err" || { cat "$work/run.err" >&2; exit 1; }
fi
python3 - "$work/final.csv" "$PAGES" "$PER_PAGE" "$kills" "$lost" <<'PY'
import csv, sys
path, pages, per, kills, lost = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
with open(path, encoding="utf-8-sig", newline="") as f:
    names = [row[0] for row in list(csv.reader(f))[1:]]
expected = {f"Record {n}-{r}" for n in range(1, pages + 1) for r in range(1, per + 1)}
duplicates = len(names) - len(set(names))
missing = len(expected - set(names))
print(f"kills: {kills}, rows of finished pages lost: {lost + missing}, duplicates: {duplicates}, "
      f"rows: {len(names)} of {len(expected)}")
sys.exit(0 if lost + missing == 0 and duplicates == 0 else 1)
PY
