#!/usr/bin/env bash
# bench/install_bench.sh [BUILD_DIR] [SIZE_MIB] [deflate|lzma|both]: installs a large product
# with the product's setup and with the peer installer (NSIS; ../shared/peer/build-peer.sh
# beside the repository, or PEER_SCRIPT) in one run, each in a Wine prefix of its own, and
# prints for each: the install time from the last click to the final message, the peak memory
# of the installer's process (VmHWM), and for the setup that memory beyond its own file's size
# (Wine reads the setup's image, payload and all, into memory) and how its window answered
# throughout (bench's answer watch), and for each how long the machine's tasks waited for the
# processor, memory or the disk meanwhile (whoever's they were); then the setup's size and
# install time as ratios to the peer's, and both packers' time and peak memory.
#
# deflate: the sample's four programs, the main program carrying SIZE_MIB (default 1200) of
# real PE code (Wine's own DLLs, repeated as needed), packed with --method deflate beside the
# peer's zlib setup. lzma: the main program carrying the first SIZE_MIB (default 200) of Wine's
# 32-bit DLLs then its 64-bit ones, sorted by path, packed the default way beside the peer's
# solid LZMA setup. both (the default): the one, then the other. Packing takes minutes; the
# files go to BUILD_DIR/install-bench and are deleted at the end.
#
# BASELINE_STUB=PATH also packs the product with another build's setup stub (an earlier
# commit's, say) and installs that setup in the same run, so that a change is measured
# side by side with what it changes, each beside the peer. ROUNDS=N (default 1) installs each
# setup N times, taking turns (the baseline and this build going first by turns, each install
# after the last one's files are written and gone), and also prints the median of the rounds'
# ratios, and of this build's time over the baseline's: on a busy machine one install can take
# a third longer than the next. BASELINE_QXPACK=PATH packs the
# baseline with another build's qxpack (with this build's stub unless BASELINE_STUB says
# otherwise), and its packing line is printed beside this one's. PACK_ONLY=1 stops after the
# packing lines: no installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/main}
size_arg=${2:-}
mode=${3:-both}
case "$mode" in deflate | lzma | both) ;; *) echo "install_bench: deflate, lzma or both, not '$mode'" >&2; exit 1 ;; esac
peer_script=${PEER_SCRIPT:-$root/../shared/peer/build-peer.sh}
build=$(cd "$build" && pwd)
windows=$build/windows
work=$build/install-bench
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

for needed in "$windows/setup/setup_stub.exe" "$windows/tests/wine/e2e_answer_watch.exe" "$build/tools/qxpack"; do
  [ -f "$needed" ] || { echo "install_bench: $needed is missing (tools/build.sh $build)" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"
baseline=${BASELINE_STUB:+$work/qx-baseline-setup.exe}
if [ -n "${BASELINE_QXPACK:-}" ]; then baseline=$work/qx-baseline-setup.exe; fi
baseline_qxpack=${BASELINE_QXPACK:-$build/tools/qxpack}

# pack COMPRESSION SIZE_MIB: makes the product and packs it with qxpack and with the peer's
# build script for COMPRESSION (zlib or lzma-solid), at the same time, each timed.
pack() {
  local comp=$1 size_mib=$2 product=$work/product
  mkdir -p "$product"
  if [ "$comp" = zlib ]; then
    echo "== the product: the main program with $size_mib MiB of Wine's DLLs"
    local dlls=$(find /usr/lib/i386-linux-gnu/wine/i386-windows -maxdepth 1 -name '*.dll' | sort)
    {
      cat "$windows/programs/qxtarv.exe"
      (set +o pipefail; while :; do cat $dlls; done | head -c $((size_mib << 20)))
    } >"$product/QXTarv.exe"
  else
    echo "== the product: the main program with the first $size_mib MiB of Wine's 32-bit, then 64-bit DLLs"
    local dlls=$( (find /usr/lib/i386-linux-gnu/wine/i386-windows -name '*.dll' -type f | sort
      find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows -name '*.dll' -type f | sort) )
    {
      cat "$windows/programs/qxtarv.exe"
      (set +o pipefail; cat $dlls | head -c $((size_mib << 20)))
    } >"$product/QXTarv.exe"
  fi
  cp "$windows/programs/qxtarvh.exe" "$product/QXTarvh.exe"
  cp "$windows/programs/qxtarvr.exe" "$product/QXTARVR.EXE"
  cp "$windows/programs/brnq.exe" "$product/brnq.exe"

  local method=smallest
  [ "$comp" = zlib ] && method=deflate
  echo "== packing both (minutes): qxpack --method $method, the peer with $comp"
  /usr/bin/time -f '%e %M' -o "$work/qxpack.time" "$build/tools/qxpack" --method "$method" \
    --stub "$windows/setup/setup_stub.exe" --out "$work/qx-bench-setup.exe" \
    "$product/QXTarv.exe=qxtarv.exe" "$product/QXTarvh.exe=qxtarvh.exe" "$product/QXTARVR.EXE=qxtarvr.exe" \
    "$product/brnq.exe=brnq.exe" >"$work/qxpack.log" &
  local packing=$! baseline_packing=""
  if [ -n "$baseline" ]; then
    /usr/bin/time -f '%e %M' -o "$work/qxpack-baseline.time" "$baseline_qxpack" --method "$method" \
      --stub "${BASELINE_STUB:-$windows/setup/setup_stub.exe}" --out "$baseline" \
      "$product/QXTarv.exe=qxtarv.exe" "$product/QXTarvh.exe=qxtarvh.exe" "$product/QXTARVR.EXE=qxtarvr.exe" \
      "$product/brnq.exe=brnq.exe" >"$work/qxpack-baseline.log" &
    baseline_packing=$!
  fi
  rm -rf "$work/peer"
  /usr/bin/time -f '%e %M' -o "$work/peer.time" bash "$peer_script" "$work/peer" "$comp" "$product/QXTarv.exe" \
    "$product/QXTarvh.exe" "$product/QXTARVR.EXE" "$product/brnq.exe" >"$work/peer.log"
  peer=$(tail -1 "$work/peer.log")
  wait "$packing"
  [ -z "$baseline_packing" ] || wait "$baseline_packing"
  read -r qs qk <"$work/qxpack.time"
  read -r ps pk <"$work/peer.time"
  qx_size=$(stat -c %s "$work/qx-bench-setup.exe") peer_size=$(stat -c %s "$peer")
  echo "packed: setup $qx_size bytes in $qs s with $((qk / 1024)) MB; peer $peer_size bytes in $ps s with $((pk / 1024)) MB"
  awk -v q="$qx_size" -v p="$peer_size" -v qs="$qs" -v ps="$ps" -v qk="$qk" -v pk="$pk" 'BEGIN {
    printf "setup size: %.3f x the peer'"'"'s; packing time: %.2f x the peer'"'"'s, its memory %.2f x\n", q / p, qs / ps, qk / pk }'
  if [ -n "$baseline" ]; then
    local bs bk b_size=$(stat -c %s "$baseline")
    read -r bs bk <"$work/qxpack-baseline.time"
    awk -v q="$b_size" -v p="$peer_size" -v qs="$bs" -v ps="$ps" -v qk="$bk" -v pk="$pk" 'BEGIN {
      printf "baseline: setup %d bytes in %s s with %d MB: %.3f x the peer'"'"'s size; packing time: %.2f x the peer'"'"'s, its memory %.2f x\n",
        q, qs, qk / 1024, q / p, qs / ps, qk / pk }'
  fi
  rm -rf "$product" "$work/peer"/*.EXE "$work/peer"/QXTarv*.exe "$work/peer/brnq.exe"
}

# PACK_ONLY=1: the packing lines only, no installs.
if [ -n "${PACK_ONLY:-}" ]; then
  [ "$mode" = lzma ] || pack zlib "${size_arg:-1200}"
  [ "$mode" = deflate ] || pack lzma-solid "${size_arg:-200}"
  rm -rf "$work"
  exit 0
fi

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

# The machine's stall counters (pressure stall information, microseconds since boot): the time
# some, and all, of the machine's tasks waited for the processor, memory or the disk. Their
# growth during an install says whether a slow window was the machine's, busy with others'
# work, rather than the setup's. Empty where the kernel keeps none.
stall_counters() {
  local kind
  for kind in cpu memory io; do
    [ -r "/proc/pressure/$kind" ] || return 0
    # Two numbers a kind, some then full (older kernels have no full line for the processor).
    awk '{ for (i = 2; i <= NF; ++i) if ($i ~ /^total=/) t[$1] = substr($i, 7) }
      END { printf "%.0f %.0f ", t["some"], t["full"] }' "/proc/pressure/$kind"
  done
}

# machine_stalls BEFORE AFTER: the counters' growth in ms, as one phrase.
machine_stalls() {
  [ -n "$1" ] && [ -n "$2" ] || return 0
  awk -v a="$1" -v b="$2" 'BEGIN {
    n = split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= n; ++i) d[i] = int((y[i] - x[i]) / 1000)
    printf "; machine stalls: cpu some %d ms, memory some %d full %d ms, io some %d full %d ms", d[1], d[3], d[4], d[5], d[6] }'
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
  local stalls_before=$(stall_counters)
  wine "$work/install_timer.exe" "$installer" "$@" >"$work/$side.timer" 2>&1 || true
  local stalls_after=$(stall_counters)
  # The setup starts the product's program when it closes; the prefix is ended after a while.
  [ -n "$watch" ] && { wait "$watch" || true; }
  sleep 2
  wineserver -k || true
  wait "$memory" || true
  # The next install starts with this one's writes neither still being written back while it
  # runs (a 1.2 GB install leaves seconds of them) nor holding the page cache, which it would
  # then have to reclaim: an install that went later was up to a fifth slower.
  rm -rf "$WINEPREFIX"
  sync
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
  machine_stalls "$stalls_before" "$stalls_after"
  printf '\n'
  echo "$done" >"$work/$side.ms"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare COMPRESSION SIZE_MIB: packs, installs both (and the baseline) and prints the ratios.
compare() {
  pack "$1" "$2"
  echo "== installing"
  local setup_steps=(click "User License Agreement" 1 text "Select Locations" 10 'C:\QX Tarv' \
    click "Select Locations" 1 mark "QX Tarv Setup" click "QX Tarv Setup" 101)
  local ratios=() baseline_ratios=() against_baseline=() round
  for round in $(seq "${ROUNDS:-1}"); do
    [ "${ROUNDS:-1}" -eq 1 ] || echo "-- round $round"
    # The baseline and this build take turns at going first.
    if [ -n "$baseline" ] && [ $((round % 2)) -eq 1 ]; then run baseline "$baseline" "${setup_steps[@]}"; fi
    run setup "$work/qx-bench-setup.exe" "${setup_steps[@]}"
    if [ -n "$baseline" ] && [ $((round % 2)) -eq 0 ]; then run baseline "$baseline" "${setup_steps[@]}"; fi
    run peer "$peer" click "QX Tarv Setup: License Agreement" 1 click "QX Tarv Setup: Installation Folder" 1 \
      mark "QX Tarv Setup: Completed" click "QX Tarv Setup: Completed" 1
    local setup_ms=$(cat "$work/setup.ms") peer_ms=$(cat "$work/peer.ms")
    [ "$peer_ms" -gt 0 ] || continue
    ratios+=("$(awk -v s="$setup_ms" -v p="$peer_ms" 'BEGIN { printf "%.3f", s / p }')")
    awk -v s="$setup_ms" -v p="$peer_ms" -v c="$1" 'BEGIN { printf "install time: %.2f x the peer'"'"'s (%s)\n", s / p, c }'
    if [ -n "$baseline" ]; then
      baseline_ratios+=("$(awk -v s="$(cat "$work/baseline.ms")" -v p="$peer_ms" 'BEGIN { printf "%.3f", s / p }')")
      awk -v s="$(cat "$work/baseline.ms")" -v p="$peer_ms" \
        'BEGIN { printf "install time with the baseline stub: %.2f x the peer'"'"'s\n", s / p }'
      [ "$(cat "$work/baseline.ms")" -gt 0 ] && against_baseline+=("$(awk -v s="$setup_ms" -v b="$(cat "$work/baseline.ms")" \
        'BEGIN { printf "%.3f", s / b }')") && echo "this build against the baseline: ${against_baseline[-1]} x"
    fi
  done
  if [ "${ROUNDS:-1}" -gt 1 ] && [ ${#ratios[@]} -gt 0 ]; then
    echo "median install time over ${#ratios[@]} rounds: $(median "${ratios[@]}") x the peer's ($1)"
    [ ${#baseline_ratios[@]} -eq 0 ] || echo "median with the baseline stub: $(median "${baseline_ratios[@]}") x the peer's"
    [ ${#against_baseline[@]} -eq 0 ] ||
      echo "median of this build against the baseline: $(median "${against_baseline[@]}") x"
  fi
  rm -f "$work/qx-bench-setup.exe" "$peer" ${baseline:+"$baseline"}
}

if [ "$mode" != lzma ]; then compare zlib "${size_arg:-1200}"; fi
if [ "$mode" != deflate ]; then compare lzma-solid "${size_arg:-200}"; fi
