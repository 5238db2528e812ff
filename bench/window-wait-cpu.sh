#!/usr/bin/env bash
# CPU used by the window while a capture waits between two pages: Vintra on a
# virtual display with a window manager, the demo site served locally, the
# demo template, a page delay of DELAY seconds; the process's clock ticks
# (and those of the browser engine's helper processes) are read at the start
# and near the end of one wait.
#   bench/window-wait-cpu.sh [BUILD_DIR] [DELAY]
# Prints the share of one core over the measured span. Other work on the
# machine does not count in a process's own ticks, but a busy machine makes
# the figure noisier.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
DELAY="${2:-20}"
BIN="$BUILD/bin"
WORK="$(mktemp -d)"
. "$ROOT/scripts/virtual-desktop.sh"
trap 'desktop_stop; rm -rf "$WORK"' EXIT

desktop_start
demo_site_start "$BIN/examples/demo-site"
mkdir -p "$WORK/config/Quorware"
printf '[Capture]\nDelay=%s\nAutoTurn=true\n' "$DELAY" > "$WORK/config/Quorware/VintraMain.conf"
vintra_start "$BIN/vintra" "$WORK/config" "$BIN/templates/DemoDirectory.qtp"
open_address "${DEMO_BASE}results-1.html"
click $CAPTURE_ITEM
sleep 3 # the first page is taken, the wait for the second has begun

span=$((DELAY - 6))
hz=$(getconf CLK_TCK)
main0=$(cpu_ticks "$VINTRA_PID"); engine0=$(engine_ticks "$VINTRA_PID"); t0=$(date +%s.%N)
sleep "$span"
main1=$(cpu_ticks "$VINTRA_PID"); engine1=$(engine_ticks "$VINTRA_PID"); t1=$(date +%s.%N)
awk -v m=$((main1 - main0)) -v e=$((engine1 - engine0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
  s = t1 - t0
  printf "waiting %.1f s of a %d s page delay:\n", s, '"$DELAY"'
  printf "  Vintra process      %.2f s CPU  = %.1f%% of a core\n", m / hz, 100 * m / hz / s
  printf "  engine processes    %.2f s CPU  = %.1f%% of a core\n", e / hz, 100 * e / hz / s
  printf "  together                        %.1f%% of a core (goal: under 5%%)\n", 100 * (m + e) / hz / s
}'
