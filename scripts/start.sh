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
SITE="$BIN_DIR/examples/demo-site"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
python3 -m http.server --bind 127.0.0.1 --directory "$SITE" "$PORT" >/dev/null 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$PORT/index.html')" 2>/dev/null && break
  sleep 0.1
done

OUT="${VINTRA_DEMO_OUT:-$PWD/demo-capture.csv}"
VINTRA_DEMO_SITE="http://127.0.0.1:$PORT/" "$VINTRA" --capture "$BIN_DIR/templates/DemoDirectory.qtp" \
  --start "http://127.0.0.1:$PORT/results-1.html" --out "$OUT" "$@"
echo "The captured rows are in $OUT"
echo "With a display, ./dev.sh start opens the window; see also: $VINTRA --help"
