#!/usr/bin/env bash
# Checks the Debian package the way a user gets it: lintian on the .deb, then
# a clean Debian 12 root made by mmdebstrap from this machine's own package
# sources, `apt install ./vintra_*.deb` inside it, and a headless capture of
# the installed demo site by the installed program, inside that root.
#
#   scripts/check-deb.sh [FILE.deb]     (default: the newest build/vintra_*.deb)
#
# Runs as root: mmdebstrap's root mode mounts /proc, /sys and /dev in the new
# root for the steps run inside it. Installs mmdebstrap and lintian when they
# are missing. Downloads the engine's libraries (about 150 MB) for the root,
# which is thrown away at the end. Exit 0 only when lintian finds no error,
# the package installs and the capture gives every record of the demo site.
set -euo pipefail
SELF="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
SCRIPTS="$(dirname "$SELF")"
INSTALLED=/usr/lib/vintra

# The steps inside the new root. mmdebstrap calls them back as a hook with
# the root's folder, while /proc, /sys and /dev are mounted there.
inside_root() {
  local root="$1" deb="$2" name
  name="$(basename "$deb")"
  cp "$deb" "$root/tmp/$name"

  echo "== apt install ./$name (in a clean Debian $(cat "$root/etc/debian_version"))"
  chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c "cd /tmp && apt install -y ./$name" 2>&1 \
    | grep -v '^WARNING: apt does not have a stable CLI interface'
  rm -f "$root/tmp/$name"

  echo "== where the program is"
  chroot "$root" sh -c 'command -v vintra && readlink -f "$(command -v vintra)"'
  [ "$(chroot "$root" readlink -f /usr/bin/vintra)" = "$INSTALLED/vintra" ]
  ls "$root$INSTALLED"

  # The demo site as installed, served from outside: the root shares this
  # machine's network, and the package does not need Python to capture.
  . "$SCRIPTS/serve-folder.sh"
  serve_folder "$root$INSTALLED/examples/demo-site"
  trap 'kill "$SERVED_PID" 2>/dev/null || true' EXIT
  # The site shows one record twice; the grid keeps it once.
  local expected
  expected=$(cat "$root$INSTALLED"/examples/demo-site/results-*.html | grep '<tr class="record">' | sort -u | wc -l)

  # As root (the browser engine's sandbox off, as the program does for root)
  # with the template library, and as a plain user (sandbox on) with the
  # template file.
  mkdir -p "$root/tmp/home"
  chown 65534:65534 "$root/tmp/home"
  local user uid gid home template status rows
  for run in root:0:0:/root:DemoDirectory.qtp nobody:65534:65534:/tmp/home:DemoDirectory.qtpj; do
    IFS=: read -r user uid gid home template <<<"$run"
    echo "== vintra --capture $INSTALLED/templates/$template (no display, as $user)"
    status=0
    chroot --userspec="$uid:$gid" "$root" \
      /usr/bin/env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 VINTRA_DEMO_SITE="$SERVED_BASE" \
      timeout 300 vintra --capture "$INSTALLED/templates/$template" \
        --start "${SERVED_BASE}results-1.html" --out "$home/demo.csv" || status=$?
    echo "exit code $status"
    [ "$status" -eq 0 ]
    # CR LF after each line, every field quoted: one line per row and the captions.
    rows=$(($(grep -c $'\r$' "$root$home/demo.csv") - 1))
    echo "rows in $home/demo.csv: $rows, different records on the demo site's results pages: $expected"
    head -3 "$root$home/demo.csv"
    [ "$rows" -eq "$expected" ]
    rm -f "$root$home/demo.csv"
  done
  kill "$SERVED_PID" 2>/dev/null || true
  trap - EXIT
}

if [ "${1:-}" = "--inside-root" ]; then
  inside_root "$2" "$3"
  exit 0
fi

DEB="${1:-}"
if [ -z "$DEB" ]; then
  DEB=$(ls -t "$(dirname "$SCRIPTS")"/build/vintra_*.deb 2>/dev/null | head -1 || true)
  [ -n "$DEB" ] || { echo "no build/vintra_*.deb: run ./dev.sh package first, or name the .deb" >&2; exit 2; }
fi
DEB="$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")"
[ -f "$DEB" ] || { echo "$DEB: no such file" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run as root: mmdebstrap's root mode mounts file systems in the new root" >&2; exit 2; }

missing=()
for tool in mmdebstrap lintian; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

echo "== $DEB"
dpkg-deb --field "$DEB" Package Version Architecture Section Maintainer Depends Recommends Suggests

echo "== lintian"
lintian_status=0
findings=$(lintian --fail-on error "$DEB" 2>&1) || lintian_status=$?
[ -z "$findings" ] || echo "$findings"
echo "lintian: $(grep -c '^E:' <<<"$findings" || true) errors, $(grep -c '^W:' <<<"$findings" || true) warnings"

# The machine's own package sources, as apt here reads them.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && grep -q '^[^#]' "$f" && sources+=("$f")
done
[ "${#sources[@]}" -gt 0 ] || { echo "no apt sources found in /etc/apt" >&2; exit 2; }

echo "== a clean Debian 12 root from ${sources[*]}"
mmdebstrap --mode=root --variant=apt --format=null \
  --customize-hook="\"$SELF\" --inside-root \"\$1\" \"$DEB\"" \
  bookworm /dev/null "${sources[@]}"

if [ "$lintian_status" -ne 0 ]; then
  echo "lintian found errors in $DEB" >&2
  exit 1
fi
echo "== the package installs on a clean Debian 12 and captures the demo site"
