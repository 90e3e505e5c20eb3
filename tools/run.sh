#!/usr/bin/env bash
# tools/run.sh [--headless] [BUILD_DIR]: builds everything and opens the sample setup under
# Wine on your display, in a persistent 32-bit prefix (WINEPREFIX, or
# ~/.local/share/qx-setup/prefix). --headless runs it instead under a private Xvfb, in a
# prefix of its own (~/.local/share/qx-setup/headless-prefix), and saves a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
headless=0
if [ "${1:-}" = --headless ]; then headless=1; shift; fi
build=${1:-$root/build/main}
data=${XDG_DATA_HOME:-$HOME/.local/share}/qx-setup

"$root/tools/build.sh" "$build"

if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: the setup is built ($build/windows/setup.exe), but there is no display (DISPLAY is not set) to show it on." >&2
  echo "Run it headless instead, under a private Xvfb with a screenshot: tools/run.sh --headless" >&2
  exit 1
fi
setup=$build/windows/setup.exe
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
if [ "$headless" = 1 ]; then
  export WINEPREFIX=$data/headless-prefix
  state=$(mktemp -d)
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
  xvfb=$!
  trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$state"' EXIT
  for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(tr -d '\n' <"$state/display")
else
  export WINEPREFIX=${WINEPREFIX:-$data/prefix}
fi

if [ ! -d "$WINEPREFIX" ]; then
  echo "Creating the 32-bit Wine prefix $WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  WINEARCH=win32 wineboot -i >/dev/null 2>&1
fi

if [ "$headless" = 0 ]; then
  exec wine "$setup"
fi

# Without a window manager only Wine's own desktop window gives the maximised setup window
# its size.
shot=${QX_SCREENSHOT:-$build/setup-screenshot.png}
wine explorer /desktop=qxsetup,1024x768 "$setup" >/dev/null 2>&1 &
# The screen is taken once the setup's first dialog is up over its background.
timeout 60 xdotool search --sync --onlyvisible --name '^QX Tarv Setup$' >/dev/null || true
sleep 3
import -window root "$shot"
echo "Screenshot of the setup: $shot"
