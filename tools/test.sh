#!/usr/bin/env bash
# tools/test.sh [BUILD_DIR]: builds everything and runs every test, native and under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/main}
"$root/tools/build.sh" "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
