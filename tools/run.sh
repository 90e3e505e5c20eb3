#!/usr/bin/env bash
# tools/run.sh [--headless] [BUILD_DIR]: builds everything and opens the sample setup under
# Wine on your display, in a persistent 32-bit prefix (WINEPREFIX, or
# ~/.local/share/qx-setup/prefix).
# Without a display (DISPLAY not set), or with --headless, it runs headless instead: under a
# private Xvfb, in a fresh prefix each time, it goes through the whole install as a person
# would (accepts the licence, keeps the proposed folders, waits for the final message and
# closes it) and saves a screenshot of each dialog and of the product it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
headless=0
if [ "${1:-}" = --headless ]; then headless=1; shift; fi
build=${1:-$root/build/main}
data=${XDG_DATA_HOME:-$HOME/.local/share}/qx-setup

"$root/tools/build.sh" "$build"

if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): running the setup headless, with screenshots."
  headless=1
fi
setup=$build/windows/setup.exe
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}

if [ "$headless" = 0 ]; then
  export WINEPREFIX=${WINEPREFIX:-$data/prefix}
  if [ ! -d "$WINEPREFIX" ]; then
    echo "Creating the 32-bit Wine prefix $WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    WINEARCH=win32 wineboot -i >/dev/null 2>&1
  fi
  exec wine "$setup"
fi

state=$(mktemp -d)
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$state"' EXIT
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '\n' <"$state/display")

# A prepared prefix, made once: programs run in a Wine desktop of the screen's size (without
# a window manager only that gives the maximised setup window its size), and a crash ends a
# program instead of waiting for a click.
base=$data/headless-base
if [ ! -f "$base/.qx-ready" ]; then
  echo "Creating the 32-bit Wine prefix $base"
  rm -rf "$base"
  mkdir -p "$data"
  WINEPREFIX=$base WINEARCH=win32 wineboot -i >/dev/null 2>&1
  WINEPREFIX=$base wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  WINEPREFIX=$base wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  WINEPREFIX=$base wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  WINEPREFIX=$base wineserver -w
  touch "$base/.qx-ready"
fi

# Every run starts from that prefix as it was made. C: is its only drive: no path of this
# machine is offered to the setup as a place to install to.
export WINEPREFIX=$data/headless-prefix
rm -rf "$WINEPREFIX"
cp -a "$base" "$WINEPREFIX"
rm -f "$WINEPREFIX/dosdevices/z:"
run=$WINEPREFIX/drive_c/qx-run
mkdir -p "$run"
cp "$setup" "$build/windows/tests/wine/e2e_driver.exe" "$run/"

# The person: waits for each dialog, takes its picture, and answers it.
if ! wine 'C:\qx-run\e2e_driver.exe' start 'C:\qx-run\setup.exe' \
  dialog "User License Agreement" shot 'C:\qx-run\licence.bmp' click accept \
  dialog "Select Locations" shot 'C:\qx-run\directories.bmp' click ok \
  dialog "QX Tarv Setup" text message "QX Tarv Trial Edition successfully installed." shot 'C:\qx-run\installed.bmp' \
  click button1 exit 0 running QXTarv.exe shot 'C:\qx-run\product.bmp' >"$state/driver.log" 2>&1; then
  cat "$state/driver.log" >&2
  echo "run.sh: the headless install did not go as expected (above: what it saw)" >&2
  exit 1
fi

# The first picture keeps its place; the others go beside it.
shot=${QX_SCREENSHOT:-$build/setup-screenshot.png}
stem=${shot%.png}
# Where the install went, as the setup recorded it (its proposal depends on the Windows version).
location=$(wine reg query 'HKLM\Software\QX Software\QX Tarv' /v Location 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *Location *REG_SZ *//p')
echo "The setup installed QX Tarv into ${location%\\} of $WINEPREFIX. Screenshots:"
for picture in licence:"$shot" directories:"$stem-directories.png" installed:"$stem-installed.png" \
  product:"$stem-product.png"; do
  # Without the time chunks an unchanged picture gives an unchanged file.
  convert "$run/${picture%%:*}.bmp" -define png:exclude-chunks=date,time "${picture#*:}"
  echo "  ${picture#*:}"
done
