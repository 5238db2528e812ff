#!/usr/bin/env bash
# One entry point for people and CI:
#   ./dev.sh start   install dependencies, build, start Vintra
#   ./dev.sh test    install dependencies, build, run every test
#   ./dev.sh bench   install dependencies, build, run the benchmarks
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
  *)
    echo "usage: $0 start|test|bench" >&2
    exit 2
    ;;
esac
