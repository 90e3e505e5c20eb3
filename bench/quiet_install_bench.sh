#!/usr/bin/env bash
# bench/quiet_install_bench.sh [BUILD_DIR] [RUNS]: the quiet install of the sample product
# (setup.exe /quiet), from its start to its exit, beside the peer installer's silent install of
# the same four files (NSIS, zlib; ../shared/peer/build-peer.sh beside the repository, or
# PEER_SCRIPT; `peer-zlib.exe /S /D=C:\QX Tarv`). The two are run alternately, RUNS times each
# (default 9), each install in a fresh copy of one base prefix; prints every time, the medians
# and their ratio (setup / peer: at most 1.0 is as fast as the peer or faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/main}
runs=${2:-9}
peer_script=${PEER_SCRIPT:-$root/../shared/peer/build-peer.sh}
# A worktree lies one folder deeper than the main checkout.
[ -f "$peer_script" ] || [ -n "${PEER_SCRIPT:-}" ] || peer_script=$root/../../shared/peer/build-peer.sh
build=$(cd "$build" && pwd)
windows=$build/windows
setup=$windows/setup.exe
work=$build/quiet-install-bench
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -f "$setup" ] || { echo "quiet_install_bench: $setup is missing (tools/build.sh $build)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
programs=$windows/programs
peer=$(bash "$peer_script" "$work/peer" zlib "$programs/qxtarv.exe" "$programs/qxtarvh.exe" "$programs/qxtarvr.exe" \
  "$programs/brnq.exe")
i686-w64-mingw32-g++ -O2 -static -o "$work/exit_timer.exe" "$root/bench/exit_timer.cpp"
cp "$setup" "$work/setup.exe"

state=$work/wine
"$root/tools/wine-env" start "$state" >/dev/null
export DISPLAY=$(cat "$state/display")
trap '"$root/tools/wine-env" stop "$state" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# One install in a fresh prefix; prints its milliseconds.
run() {  # side, command line
  export WINEPREFIX=$state/prefixes/$1
  rm -rf "$WINEPREFIX"
  mkdir -p "$state/prefixes"
  cp -a "$state/base" "$WINEPREFIX"
  wineserver -p 30
  wine cmd /c exit 2>/dev/null || true  # the prefix's own start-up is not timed
  local out
  printf '%s\n' "$2" >"$work/$1.command"
  wine "$work/exit_timer.exe" "Z:${work//\//\\}\\$1.command" </dev/null 2>/dev/null | tr -d '\r' >"$work/$1.out"
  out=$(cat "$work/$1.out")
  wineserver -k || true
  local ms code
  read -r _ ms code <<<"$(grep '^done' <<<"$out")" || true
  [ "${code:-}" = 0 ] || { echo "quiet_install_bench: $1 did not install: $out" >&2; exit 1; }
  echo "$ms"
}

# Both into C:\QX Tarv (the setup would propose the largest fixed drive, which the base prefix's
# Z: may be).
setup_line="Z:${work//\//\\}\\setup.exe /quiet /dir=\"C:\\QX Tarv\""
peer_line="Z:${peer//\//\\} /S /D=C:\\QX Tarv"
setup_times=() peer_times=()
for i in $(seq "$runs"); do
  setup_times+=("$(run setup "$setup_line")")
  peer_times+=("$(run peer "$peer_line")")
  echo "run $i: setup ${setup_times[-1]} ms, peer ${peer_times[-1]} ms"
done
median() {
  printf '%s\n' "$@" | sort -n |
    awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
s=$(median "${setup_times[@]}") p=$(median "${peer_times[@]}")
awk -v s="$s" -v p="$p" -v n="$runs" 'BEGIN {
  printf "quiet install, start to exit, median of %d alternating runs: setup %.0f ms, peer %.0f ms, ", n, s, p
  printf "ratio %.2f\n", s / p }'
