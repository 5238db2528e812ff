#!/usr/bin/env bash
# Starts Vintra; on a machine without a display, explains what is needed.
set -euo pipefail
VINTRA="$1"; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vintra needs a graphical display (X11 or Wayland) to show its window." >&2
  echo "Start it from a desktop session, or under Xvfb: xvfb-run -a $VINTRA" >&2
  exit 3
fi
exec "$VINTRA" "$@"
