# Shell functions that run Vintra's window on a virtual display with a window
# manager and drive it as a person would (keys and clicks). Sourced by
# scripts/screenshots.sh and bench/window-wait-cpu.sh; needs Xvfb, openbox,
# xdotool and ImageMagick's import (scripts/setup-deps.sh installs them).

DESKTOP_PIDS=""
DEMO_PID=""
VINTRA_PID=""
VINTRA_WINDOW=""

desktop_start() {
  local n
  for n in $(seq 70 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  DESKTOP_PIDS="$!"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  DESKTOP_PIDS="$DESKTOP_PIDS $!"
  sleep 1
}

. "$(dirname "${BASH_SOURCE[0]}")/serve-folder.sh"

# Serves a folder on a free local port; sets DEMO_BASE.
demo_site_start() {
  serve_folder "$1"
  DEMO_PID="$SERVED_PID"
  DEMO_BASE="$SERVED_BASE"
  export VINTRA_DEMO_SITE="$DEMO_BASE"
}

# vintra_start PROGRAM CONFIG_HOME [ARGUMENTS...]: starts the program with its
# own settings folder and waits for its main window (VINTRA_WINDOW).
vintra_start() {
  local program="$1" config="$2"
  shift 2
  mkdir -p "$config/runtime" "$config/home"
  chmod 700 "$config/runtime"
  HOME="$config/home" XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$config/runtime" "$program" "$@" >/dev/null 2>&1 &
  VINTRA_PID="$!"
  VINTRA_WINDOW=""
  for _ in $(seq 100); do
    VINTRA_WINDOW=$(xdotool search --onlyvisible --pid "$VINTRA_PID" --name "." 2>/dev/null | head -1 || true)
    [ -n "$VINTRA_WINDOW" ] && break
    sleep 0.2
  done
  [ -n "$VINTRA_WINDOW" ] || { echo "Vintra's window did not appear" >&2; return 1; }
  sleep 6 # the home page and the first requests
  # The main window, now that start-up has shown what it shows.
  VINTRA_WINDOW=$(xdotool search --onlyvisible --pid "$VINTRA_PID" --name "^Vintra - " | head -1)
}

vintra_stop() {
  [ -n "$VINTRA_PID" ] && kill "$VINTRA_PID" 2>/dev/null && wait "$VINTRA_PID" 2>/dev/null || true
  VINTRA_PID=""
}

# A click at a point of the window's client area.
click() { xdotool mousemove --window "$VINTRA_WINDOW" "$1" "$2" click 1; sleep 0.5; }

# Ctrl+L, the address, Enter.
open_address() {
  xdotool key ctrl+l
  xdotool type --delay 15 "$1"
  xdotool key Return
  sleep 3
}

shot() { import -window root "$1"; }

# Where the window's controls are, in its client area (maximised 1280x800).
CAPTURE_ITEM="48 35"      # side bar: Capture
DATA_GRID_TAB="189 180"   # pager: Data Grid
EXCEL_BUTTON="250 21"     # data page: Excel
CSV_BUTTON="333 21"       # data page: CSV

desktop_stop() {
  vintra_stop
  [ -n "$DEMO_PID" ] && kill "$DEMO_PID" 2>/dev/null || true
  local pid
  for pid in $DESKTOP_PIDS; do kill "$pid" 2>/dev/null || true; done
  DESKTOP_PIDS=""
}

# Clock ticks (user and system) used so far by the process and, with
# "children", by the engine's helper processes it started.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat"
}
engine_ticks() {
  local total=0 pid child
  for child in $(pgrep -P "$1"); do
    for pid in $child $(pgrep -P "$child"); do
      total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
    done
  done
  echo "$total"
}
