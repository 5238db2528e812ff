#!/usr/bin/env bash
# Memory of the vintra process over many page turns that bring no new rows:
# pages alternate between two sets of records, so every page is turned and
# read but the grid stops growing after page 2. Prints the resident memory
# of the program and of the engine's processes (its children) at a few
# points, and the growth of each per 1,000 turns from page 500 on.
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

"$VINTRA" --capture "$work/list.qtpj" --max-pages-without-new-rows 0 --journal "$work/journal.sqlite" --out "$work/out.csv" >"$work/run.out" 2>&1 &
pid=$!
# Resident kB of a process and of all its descendants.
tree_kb() {
  local total=0 kb child
  for child in $(pgrep -P "$1"); do
    kb=$(tree_kb "$child"); total=$((total + kb))
    kb=$(awk '/^VmRSS/ {print $2}' "/proc/$child/status" 2>/dev/null || echo 0); total=$((total + kb))
  done
  echo "$total"
}
declare -A rss engine
# The last mark a little before the end: the run's end frees memory.
end=$((PAGES - 50))
for mark in 200 500 1000 1500 "$end"; do
  [ "$mark" -gt "$end" ] && continue
  until grep -q "^page $mark:" "$work/run.out" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  rss[$mark]=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  engine[$mark]=$(tree_kb "$pid")
  echo "page $mark: program $((rss[$mark] / 1024)) MB, engine's processes $((engine[$mark] / 1024)) MB resident"
done
wait "$pid" || true
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${rss[$end]:-0}" -gt 0 ] && [ "$end" -gt 500 ]; then
  python3 -c "
per = ($end - 500) / 1000
print(f'growth per 1,000 page turns from page 500: program {(${rss[$end]} - ${rss[500]}) / 1024 / per:.1f} MB, '
      f'engine\'s processes {(${engine[$end]} - ${engine[500]}) / 1024 / per:.1f} MB')"
fi
