#!/usr/bin/env bash
# tools/compare_installs.sh OLD_STUB NEW_STUB PROGRAMS_DIR [QXPACK]: whether two builds of the
# setup stub install the same thing. Both stubs are packed with the same four programs of
# PROGRAMS_DIR (qxtarv.exe, qxtarvr.exe, qxtarvh.exe, brnq.exe) as the sample setup is; the two
# payloads must be the same byte for byte. Each setup then installs quietly into a fresh Wine
# prefix of its own (made once from a prepared one), and everything they wrote is compared: every
# file outside C:\windows with its contents, HKLM\Software and the uninstall entry (the install
# date aside), and the service. Prints each difference; exits 1 when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old_stub=$(realpath "${1:?usage: compare_installs.sh OLD_STUB NEW_STUB PROGRAMS_DIR [QXPACK]}")
new_stub=$(realpath "${2:?}")
programs=$(realpath "${3:?}")
qxpack=${4:-$root/build/main/tools/qxpack}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win32

work=$(mktemp -d)
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'for p in "$work"/prefix-*; do WINEPREFIX=$p wineserver -k 2>/dev/null || true; done; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '\n' <"$work/display")

# The same inputs for both, in the sample setup's order and method.
for side in old new; do
  stub=$old_stub
  [ "$side" = new ] && stub=$new_stub
  "$qxpack" --method deflate --stub "$stub" --out "$work/$side-setup.exe" "$programs/qxtarv.exe=qxtarv.exe" \
    "$programs/qxtarvr.exe=qxtarvr.exe" "$programs/qxtarvh.exe=qxtarvh.exe" "$programs/brnq.exe=brnq.exe" >/dev/null
  i686-w64-mingw32-objcopy -O binary --only-section=.data1 "$work/$side-setup.exe" "$work/$side-payload.bin"
done
status=0
if cmp -s "$work/old-payload.bin" "$work/new-payload.bin"; then
  echo "payload: the same $(stat -c %s "$work/new-payload.bin") bytes"
else
  echo "payload: DIFFERENT"
  status=1
fi

base=$work/prefix-base
WINEPREFIX=$base wineboot -i >/dev/null 2>&1
WINEPREFIX=$base wineserver -w
for side in old new; do
  prefix=$work/prefix-$side
  cp -a "$base" "$prefix"
  cp "$work/$side-setup.exe" "$prefix/drive_c/setup.exe"
  code=0
  WINEPREFIX=$prefix wine 'C:\setup.exe' /quiet '/log=C:\setup.log' >/dev/null 2>&1 || code=$?
  echo "$side: exit $code"
  # A shortcut holds its target's times, which differ from install to install: it is
  # compared by what lnkinfo reads from it, the times left out.
  (cd "$prefix/drive_c" && find . -path ./windows -prune -o -path ./setup.exe -prune -o -path ./setup.log -prune \
    -o -type f ! -name '*.lnk' -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$work/$side-files.txt"
  (cd "$prefix/drive_c" && find . -path ./windows -prune -o -type f -name '*.lnk' -print | LC_ALL=C sort |
    while read -r link; do
      echo "$link: $(lnkinfo "$link" | grep -viE 'time|lnkinfo [0-9]' | md5sum | cut -c1-32)"
    done) >>"$work/$side-files.txt"
  {
    WINEPREFIX=$prefix wine reg query 'HKLM\Software' /s
    WINEPREFIX=$prefix wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv' /s
    WINEPREFIX=$prefix wine sc query QXTARVR
  } 2>/dev/null | tr -d '\r' | grep -v 'InstallDate' >"$work/$side-registry.txt" || true
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
done
for part in files registry; do
  if diff "$work/old-$part.txt" "$work/new-$part.txt" >"$work/$part.diff"; then
    echo "$part: the same ($(wc -l <"$work/new-$part.txt") lines)"
  else
    echo "$part: DIFFERENT"
    cat "$work/$part.diff"
    status=1
  fi
done
exit $status
