#!/usr/bin/env bash
# tools/build.sh [BUILD_DIR]: installs what is missing, configures and builds everything
# (native tools and tests, and the Windows programs through the cross build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/main}
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
