#!/usr/bin/env bash
# Takes the README's two screenshots of the template maker on a virtual
# display: the maker on the demo site's first results page, and the maker on
# a record's detail page with the e-mail under the mouse.
#   scripts/maker-screenshots.sh [BUILD_DIR] [OUT_DIR]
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
vintra_start "$BIN/vintra" "$WORK/config"
open_address "${DEMO_BASE}results-1.html"

# New template (Ctrl+Shift+N): detection, the records outlined, the preview.
xdotool key ctrl+shift+n
PANEL=""
for _ in $(seq 50); do
  PANEL=$(xdotool search --onlyvisible --pid "$VINTRA_PID" --name "^${MAKER_TITLE:-New template}\$" 2>/dev/null | head -1 || true)
  [ -n "$PANEL" ] && break
  sleep 0.2
done
[ -n "$PANEL" ] || { echo "the maker's window did not appear" >&2; exit 1; }
sleep 3
shot "$OUT/maker-detected.png"

# A click in the maker's window at a point of its client area.
panel_click() { xdotool mousemove --window "$PANEL" "$1" "$2" click 1; sleep 1; }

# Pick the detail link, click the second record's name, add a column from
# the detail page: the first record's page opens; the mouse over its e-mail.
panel_click $PICK_DETAIL_LINK
click $SECOND_RECORD_NAME
panel_click $ADD_DETAIL_COLUMN
sleep 3
xdotool mousemove --window "$VINTRA_WINDOW" $DETAIL_EMAIL
sleep 1
shot "$OUT/maker-detail-page.png"
vintra_stop
echo "Screenshots in $OUT"
