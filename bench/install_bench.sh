#!/usr/bin/env bash
# bench/install_bench.sh [BUILD_DIR] [SIZE_MIB]: installs a large product with the product's
# setup and with the peer installer (NSIS, zlib; ../shared/peer/build-peer.sh beside the
# repository, or PEER_SCRIPT) in one run, each in a Wine prefix of its own, and prints for
# each: the install time from the last click to the final message, the peak memory of the
# installer's process (VmHWM), and for the setup that memory beyond its own file's size (Wine
# reads the setup's image, payload and all, into memory) and how its window answered
# throughout (bench's answer watch).
#
# The product is the sample's four programs, the main program carrying SIZE_MIB (default 1200)
# of real PE code: Wine's own DLLs, repeated as needed. Packing it takes minutes; the files go
# to BUILD_DIR/install-bench and are deleted at the end.
#
# REFERENCE_STUB=PATH also packs the product with another build's setup stub (say, main's)
# and installs it in the same run, for the ratio of the two setups' install times;
# PEER_SCRIPT=none leaves the peer out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/main}
size_mib=${2:-1200}
peer_script=${PEER_SCRIPT:-$root/../shared/peer/build-peer.sh}
build=$(cd "$build" && pwd)
windows=$build/windows
work=$build/install-bench
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

for needed in "$windows/setup/setup_stub.exe" "$windows/tests/wine/e2e_answer_watch.exe" "$build/tools/qxpack"; do
  [ -f "$needed" ] || { echo "install_bench: $needed is missing (tools/build.sh $build)" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work/product"

echo "== the product: the main program with $size_mib MiB of Wine's DLLs"
dlls=$(find /usr/lib/i386-linux-gnu/wine/i386-windows -maxdepth 1 -name '*.dll' | sort)
product=$work/product
{
  cat "$windows/programs/qxtarv.exe"
  (set +o pipefail; while :; do cat $dlls; done | head -c $((size_mib << 20)))
} >"$product/QXTarv.exe"
cp "$windows/programs/qxtarvh.exe" "$product/QXTarvh.exe"
cp "$windows/programs/qxtarvr.exe" "$product/QXTARVR.EXE"
cp "$windows/programs/brnq.exe" "$product/brnq.exe"

# Both installers are packed at the same time, each by its own packer.
echo "== packing both (minutes)"
start=$(date +%s)
"$build/tools/qxpack" --stub "$windows/setup/setup_stub.exe" --out "$work/qx-bench-setup.exe" \
  "$product/QXTarv.exe=qxtarv.exe" "$product/QXTarvh.exe=qxtarvh.exe" "$product/QXTARVR.EXE=qxtarvr.exe" \
  "$product/brnq.exe=brnq.exe" >"$work/qxpack.log" &
pack=$!
reference_pack=""
if [ -n "${REFERENCE_STUB:-}" ]; then
  "$build/tools/qxpack" --stub "$REFERENCE_STUB" --out "$work/qx-reference-setup.exe" \
    "$product/QXTarv.exe=qxtarv.exe" "$product/QXTarvh.exe=qxtarvh.exe" "$product/QXTARVR.EXE=qxtarvr.exe" \
    "$product/brnq.exe=brnq.exe" >"$work/qxpack-reference.log" &
  reference_pack=$!
fi
peer=""
[ "$peer_script" = none ] || peer=$(bash "$peer_script" "$work/peer" zlib "$product/QXTarv.exe" "$product/QXTarvh.exe" \
  "$product/QXTARVR.EXE" "$product/brnq.exe")
wait "$pack"
[ -z "$reference_pack" ] || wait "$reference_pack"
echo "packed in $(($(date +%s) - start)) s: setup $(stat -c %s "$work/qx-bench-setup.exe") bytes${peer:+, peer $(stat -c %s "$peer") bytes}"
rm -rf "$product" "$work/peer"/*.EXE "$work/peer"/QXTarv*.exe "$work/peer/brnq.exe"

i686-w64-mingw32-g++ -O2 -static -o "$work/install_timer.exe" "$root/bench/install_timer.cpp"

state=$work/wine
"$root/tools/wine-env" start "$state" >/dev/null
export DISPLAY=$(cat "$state/display")
trap '"$root/tools/wine-env" stop "$state" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# The highest VmHWM of the Linux process whose command line names the installer, until it ends.
peak_memory() {  # name, output file
  local pid="" kb=0 now
  # The first word of the command line is the program: the timer that starts it only names it later.
  for _ in $(seq 600); do pid=$(pgrep -f "^[^ ]*$1( |$)" | head -1) && [ -n "$pid" ] && break; sleep 0.1; done
  while [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; do
    now=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$now" ] && kb=$now
    sleep 0.1
  done
  echo "$kb" >"$2"
}

# run SIDE INSTALLER TIMER_STEPS...: one install in a fresh prefix; prints its figures.
run() {
  local side=$1 installer=$2
  shift 2
  export WINEPREFIX=$state/prefixes/$side
  rm -rf "$WINEPREFIX"
  mkdir -p "$state/prefixes"
  cp -a "$state/base" "$WINEPREFIX"
  wineserver -p 30
  peak_memory "$(basename "$installer")" "$work/$side.peak" &
  local memory=$!
  local watch=""
  if [ "$side" != peer ]; then
    wine "$windows/tests/wine/e2e_answer_watch.exe" >"$work/watch.log" 2>&1 &
    watch=$!
  fi
  wine "$work/install_timer.exe" "$installer" "$@" >"$work/$side.timer" 2>&1 || true
  # The setup starts the product's program when it closes; the prefix is ended after a while.
  [ -n "$watch" ] && { wait "$watch" || true; }
  sleep 2
  wineserver -k || true
  wait "$memory" || true
  local done peak
  done=$(tr -d '\r' <"$work/$side.timer" | awk '/^done/ { print $2 }')
  peak=$(cat "$work/$side.peak")
  [ -n "$done" ] || { echo "$side: the install was not timed: $(cat "$work/$side.timer")"; done=0; }
  printf '%s: install %d ms, peak memory %d MB' "$side" "$done" "$((peak / 1024))"
  if [ "$side" != peer ]; then
    local file=$(stat -c %s "$installer")
    printf ' (%d MB beyond the setup file of %d MB); window: %s' "$(((peak * 1024 - file) >> 20))" "$((file >> 20))" \
      "$(tr -d '\r' <"$work/watch.log")"
  fi
  printf '\n'
  echo "$done" >"$work/$side.ms"
}

echo "== installing"
setup_steps=(click "User License Agreement" 1 text "Select Locations" 10 'C:\QX Tarv' \
  click "Select Locations" 1 mark "QX Tarv Setup" click "QX Tarv Setup" 101)
run setup "$work/qx-bench-setup.exe" "${setup_steps[@]}"
if [ -n "$reference_pack" ]; then
  run reference "$work/qx-reference-setup.exe" "${setup_steps[@]}"
  run setup "$work/qx-bench-setup.exe" "${setup_steps[@]}"  # again, the load of the machine being shared
  run reference "$work/qx-reference-setup.exe" "${setup_steps[@]}"
  awk -v s="$(cat "$work/setup.ms")" -v r="$(cat "$work/reference.ms")" \
    'BEGIN { if (r > 0) printf "install time: %.3f x the reference setup'"'"'s (last runs)\n", s / r }'
fi
[ -n "$peer" ] || exit 0
run peer "$peer" click "QX Tarv Setup: License Agreement" 1 click "QX Tarv Setup: Installation Folder" 1 \
  mark "QX Tarv Setup: Completed" click "QX Tarv Setup: Completed" 1
setup_ms=$(cat "$work/setup.ms") peer_ms=$(cat "$work/peer.ms")
[ "$peer_ms" -gt 0 ] && awk -v s="$setup_ms" -v p="$peer_ms" 'BEGIN { printf "install time: %.2f x the peer'"'"'s\n", s / p }'
