#!/usr/bin/env bash
# Memory of the vintra process over many page turns that bring no new rows:
# pages alternate between two sets of records, so every page is turned and
# read but the grid stops growing after page 2. Prints the resident memory
# at a few points and its growth per 1,000 turns after the first 200.
#
#   bench/page-turn-memory.sh [PAGES]      (default 2000)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/serve-folder.sh
PAGES=${1:-2000}
VINTRA=${VINTRA:-build/bin/vintra}
[ -x "$VINTRA" ] || { echo "build first: $VINTRA is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --log-level=3"

work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
python3 - "$work/site" "$PAGES" <<'PY'
import os, sys
folder, pages = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
for n in range(1, pages + 1):
    rows = "".join(f"<tr class='record'><td class='name'>Record {n % 2}-{r}</td></tr>" for r in range(1, 26))
    nxt = f"<a rel='next' href='p{n + 1}.html'>Next</a>" if n < pages else ""
    with open(f"{folder}/p{n}.html", "w") as f:
        f.write(f"<html><body><h1>Page {n}</h1><table id='results'>{rows}</table>{nxt}</body></html>")
PY
serve_folder "$work/site"
server_pid=$SERVED_PID
cat > "$work/list.qtpj" <<JSON
{"format": 1, "name": "List", "author": "bench", "start": "${SERVED_BASE}p1.html",
 "records": "#results tr.record", "columns": [{"caption": "Name", "width": 200, "selector": ".name"}],
 "next": {"kind": "link", "selector": "a[rel~='next']"}}
JSON

"$VINTRA" --capture "$work/list.qtpj" --journal "$work/journal.sqlite" --out "$work/out.csv" >"$work/run.out" 2>&1 &
pid=$!
declare -A rss
# The last mark a little before the end: the run's end frees memory.
end=$((PAGES - 50))
for mark in 200 500 1000 1500 "$end"; do
  [ "$mark" -gt "$end" ] && continue
  until grep -q "^page $mark:" "$work/run.out" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  kb=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  rss[$mark]=$kb
  echo "page $mark: $((kb / 1024)) MB resident"
done
wait "$pid"
first=${rss[200]}
last=${rss[$end]:-0}
if [ "$last" -gt 0 ] && [ "$end" -gt 200 ]; then
  python3 -c "print(f'growth: {($last - $first) / 1024 / (($end - 200) / 1000):.1f} MB per 1,000 page turns')"
fi
