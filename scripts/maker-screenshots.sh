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

# Where things are on the screen (1280x800, the window maximised, the maker
# at its place beside the browser).
PICK_DETAIL_LINK="877 407"    # maker: Pick the detail link
ADD_DETAIL_COLUMN="1129 407"  # maker: Add a column from the detail page
SECOND_RECORD_NAME="308 337"  # page: the second record's name
DETAIL_EMAIL="500 302"        # detail page: the e-mail link

# New template (Ctrl+Shift+N): detection, the records outlined, the preview.
xdotool key ctrl+shift+n
sleep 5
shot "$OUT/maker-detected.png"

# Pick the detail link, click the second record's name, add a column from
# the detail page: the first record's page opens; the mouse over its e-mail
# shows what a click would take.
at() { xdotool mousemove "$1" "$2"; }
at $PICK_DETAIL_LINK; xdotool click 1; sleep 1
at $SECOND_RECORD_NAME; xdotool click 1; sleep 1.5
at $ADD_DETAIL_COLUMN; xdotool click 1; sleep 4
at $DETAIL_EMAIL; sleep 1
shot "$OUT/maker-detail-page.png"
vintra_stop
echo "Screenshots in $OUT"
