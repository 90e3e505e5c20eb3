#!/usr/bin/env bash
# tools/startup-bench.sh [BUILD_DIR] [ROUNDS]: the setup's start to its licence dialog beside
# the plainest program's start to its message box, under Wine on a 1920x1080 display of its
# own. A third program, the themed floor, is the plainest one with the setup's manifest and
# InitCommonControls: what the platform takes for the setup's look. The three are started in
# turn, the order moving on each round, ROUNDS times (default 15); prints each round, the
# medians and their spread, the setup's ratio to the themed floor, and last its ratio to the
# plainest program (the setup's median over the baseline's).
# QX_BENCH_SETUP names another packed setup to time instead of the build's (an older build's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/main
if [ $# -gt 0 ] && [ "${1#[0-9]}" = "$1" ]; then build=$1; shift; fi
rounds=${1:-15}

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target windows >/dev/null
windows=$build/windows
setup=${QX_BENCH_SETUP:-$windows/setup.exe}
for program in "$setup" "$windows/bench/plain_box.exe" "$windows/bench/themed_box.exe" \
    "$windows/bench/startup_timer.exe"; do
  [ -f "$program" ] || { echo "startup-bench: $program is missing" >&2; exit 1; }
done

state=$(mktemp -d)
cleanup() {
  "$root/tools/wine-env" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$state"
}
trap cleanup EXIT
"$root/tools/wine-env" start "$state" 1920x1080x24 >/dev/null
export WINEPREFIX=$state/base WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export DISPLAY=$(cat "$state/display")
wineserver -p 60  # one server for the whole run, as a desktop session has

wine_path() { echo "Z:${1//\//\\}"; }  # Wine's drive Z: is the Unix root
echo "setup: $setup ($(stat -c %s "$setup") bytes)"
wine "$windows/bench/startup_timer.exe" "$rounds" \
  "$(wine_path "$setup")" "User License Agreement" \
  "$(wine_path "$windows/bench/plain_box.exe")" "Plain Program" \
  "$(wine_path "$windows/bench/themed_box.exe")" "Themed Program" </dev/null
