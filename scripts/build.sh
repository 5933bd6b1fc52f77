#!/usr/bin/env bash
# Configures and builds logdesk into build/ (or $LOGDESK_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOGDESK_BUILD_DIR:-$root/build}
# A configured tree reconfigures itself when a CMakeLists.txt changes.
if [ ! -f "$build/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
