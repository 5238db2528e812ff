# serve_folder FOLDER: serves FOLDER over HTTP on a free port of 127.0.0.1
# in the background, once it answers; sets SERVED_PID and SERVED_BASE
# ("http://127.0.0.1:PORT/"). Sourced by the benchmark and desktop scripts.
serve_folder() {
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  python3 -m http.server --bind 127.0.0.1 --directory "$1" "$port" >/dev/null 2>&1 &
  SERVED_PID="$!"
  SERVED_BASE="http://127.0.0.1:$port/"
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('$SERVED_BASE')" 2>/dev/null && break
    sleep 0.1
  done
}
