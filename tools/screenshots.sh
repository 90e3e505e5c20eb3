#!/usr/bin/env bash
# tools/screenshots.sh [BUILD_DIR]: regenerates the screenshots in docs/screenshots: the setup
# screen with the licence dialog, the directories dialog, a message box, the progress dialog
# and the administrator logon, each at 96, 144 and 192 DPI (the 96 DPI ones without a suffix,
# the others named NAME-144dpi.png and NAME-192dpi.png). Each is shown by the build's
# ui_showcase.exe under Wine on a private Xvfb display (1024x768x24), inside a Wine desktop of
# the display's size so that the dialogs get their title bars, in a prefix whose LogPixels is
# the DPI, and taken from the display with ImageMagick's import.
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

# shoot SCENE DPI FILE: runs the showcase for SCENE at DPI, waits until its dialog has painted,
# and saves the whole display as FILE.
shoot() {
  local scene=$1 dpi=$2 file=$3
  export QX_WINE_TEST=$scene-$dpi
  source "$root/tools/wine-test-prefix"
  new_test_prefix  # the prefix for this picture; wine-run then uses it as it is
  local prefix=$QX_WINE_PREFIX
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  "$root/tools/wine-run" explorer /desktop=screenshots,1024x768 "$showcase_windows_path" "$scene" \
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
  unset QX_WINE_PREFIX
  echo "$out/$file"
}

for dpi in 96 144 192; do
  suffix=$([ "$dpi" = 96 ] || echo "-${dpi}dpi")
  shoot licence "$dpi" "setup-screen-licence$suffix.png"
  shoot directories "$dpi" "directories$suffix.png"
  shoot message "$dpi" "message-box$suffix.png"
  shoot progress "$dpi" "progress$suffix.png"
  shoot logon "$dpi" "logon$suffix.png"
done
