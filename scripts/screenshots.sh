#!/usr/bin/env bash
# Takes the README's four screenshots of the window on a virtual display:
# start-up, a capture running on the demo site, the save dialog and the
# French window.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
OUT="${2:-$ROOT/docs}"
BIN="$BUILD/bin"
WORK="$(mktemp -d)"
. "$ROOT/scripts/virtual-desktop.sh"
trap 'desktop_stop; rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

desktop_start
demo_site_start "$BIN/examples/demo-site"

# 1. The window a new user meets.
vintra_start "$BIN/vintra" "$WORK/config-en"
shot "$OUT/startup.png"
vintra_stop

# 2. A capture waiting between two pages of the demo site.
mkdir -p "$WORK/config-en/Quorware"
printf '[Capture]\nDelay=20\nAutoTurn=true\n' > "$WORK/config-en/Quorware/VintraMain.conf"
vintra_start "$BIN/vintra" "$WORK/config-en" "$BIN/templates/DemoDirectory.qtp"
open_address "${DEMO_BASE}results-1.html"
click $CAPTURE_ITEM
sleep 28
shot "$OUT/capture-running.png"
click $CAPTURE_ITEM # stop it
sleep 2

# 3. Saved as CSV, then the Excel button: its dialog proposes the same name
# with the workbook's extension; the status line says where the rows went.
click $DATA_GRID_TAB
click $CSV_BUTTON
sleep 2
xdotool type --delay 15 "demo-export"
xdotool key Return
sleep 2
click $EXCEL_BUTTON
sleep 2
shot "$OUT/save-dialog.png"
xdotool key Escape
vintra_stop

# 4. The same program with the French language folder.
cp -r "$BIN" "$WORK/program-fr"
printf '[Application]\nLingo=FR\n' > "$WORK/program-fr/index.ini"
vintra_start "$WORK/program-fr/vintra" "$WORK/config-fr"
shot "$OUT/french-window.png"
vintra_stop
echo "Screenshots in $OUT"
