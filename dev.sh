#!/usr/bin/env bash
# One entry point for people and CI:
#   ./dev.sh start   install dependencies, build, start Vintra
#   ./dev.sh test    install dependencies, build, run every test
#   ./dev.sh bench   install dependencies, build, run the benchmarks
#   ./dev.sh package install dependencies, build, pack build/vintra_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
BUILD="${VINTRA_BUILD_DIR:-$ROOT/build}"

build() {
  "$ROOT/scripts/setup-deps.sh"
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

case "${1:-start}" in
  start)
    build
    shift || true
    exec "$ROOT/scripts/start.sh" "$BUILD/bin/vintra" "$@"
    ;;
  test)
    build
    cd "$BUILD"
    ctest --output-on-failure -j2 --timeout 900
    ;;
  bench)
    build
    exec "$ROOT/bench/run.sh" "$BUILD"
    ;;
  package)
    build
    cd "$BUILD"
    cpack -G DEB
    ;;
  *)
    echo "usage: $0 start|test|bench|package" >&2
    exit 2
    ;;
esac
