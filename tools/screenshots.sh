#!/usr/bin/env bash
# tools/screenshots.sh [BUILD_DIR]: regenerates the screenshots in docs/screenshots: the setup
# screen with the licence dialog, the directories dialog, and a message box. Each is shown by
# the build's ui_showcase.exe under Wine on a private Xvfb display (1024x768x24), inside a
# Wine desktop of the display's size so that the dialogs get their title bars, and taken from
# the display with ImageMagick's import.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/main}
showcase="$build/windows/tests/wine/ui_showcase.exe"
out="$root/docs/screenshots"
[ -f "$showcase" ] || { echo "screenshots: $showcase is missing; build first (tools/build.sh $build)" >&2; exit 1; }
showcase_windows_path="Z:${showcase//\//\\}"  # Wine's drive Z: is the Unix root

state=$(mktemp -d)
cleanup() {
  "$root/tools/wine-env" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$state"
}
trap cleanup EXIT
"$root/tools/wine-env" start "$state" >/dev/null
export QX_WINE_STATE="$state"
display=$(cat "$state/display")
mkdir -p "$out"

# shoot SCENE FILE: runs the showcase for SCENE, waits until its dialog has painted, and saves
# the whole display as FILE.
shoot() {
  local scene=$1 file=$2 prefix="$state/prefixes/$1"
  QX_WINE_TEST=$scene "$root/tools/wine-run" explorer /desktop=screenshots,1024x768 "$showcase_windows_path" "$scene" \
    >/dev/null 2>&1 &
  local runner=$!
  for _ in $(seq 600); do
    [ -f "$prefix/drive_c/showcase-ready" ] && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$prefix/drive_c/showcase-ready" ] || { echo "screenshots: the $scene scene did not appear" >&2; exit 1; }
  # Without the time chunks an unchanged picture gives an unchanged file.
  DISPLAY=$display import -window root -define png:exclude-chunks=date,time "$out/$file"
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  echo "$out/$file"
}

shoot licence setup-screen-licence.png
shoot directories directories.png
shoot message message-box.png
