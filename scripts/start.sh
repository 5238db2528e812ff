#!/usr/bin/env bash
# Starts Vintra. Without a display, it shows what Vintra does by capturing
# the bundled demo site headless instead, and says where the CSV file is.
set -euo pipefail
VINTRA="$1"; shift
BIN_DIR="$(cd "$(dirname "$VINTRA")" && pwd)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$VINTRA" "$@"
fi

echo "No display found: capturing the bundled demo site without a window."
. "$(dirname "${BASH_SOURCE[0]}")/serve-folder.sh"
serve_folder "$BIN_DIR/examples/demo-site"
trap 'kill $SERVED_PID 2>/dev/null || true' EXIT

OUT="${VINTRA_DEMO_OUT:-$PWD/demo-capture.csv}"
VINTRA_DEMO_SITE="$SERVED_BASE" "$VINTRA" --capture "$BIN_DIR/templates/DemoDirectory.qtp" \
  --start "${SERVED_BASE}results-1.html" --out "$OUT" "$@"
echo "The captured rows are in $OUT"
echo "With a display, ./dev.sh start opens the window; see also: $VINTRA --help"
