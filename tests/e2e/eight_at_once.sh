#!/usr/bin/env bash
# Eight quiet installs at once, each in a prefix of its own (eight machines deployed together):
# every one ends with 0 without a window, and every one is complete.
source "$(dirname "$0")/lib.sh"

prefixes=()
cleanup_prefixes() {
  local status=$?
  for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k 2>/dev/null || true; done
  [ "$status" = 0 ] && rm -rf "${prefixes[@]}"
  (exit $status)
  finish
}
trap cleanup_prefixes EXIT

# Each prefix as lib.sh prepares the test's own: the build directory as network drive Q:.
for k in $(seq 8); do
  p=$QX_WINE_PREFIX.$k
  rm -rf "$p"
  cp -a "$QX_WINE_STATE/base" "$p"
  rm "$p/dosdevices/z:"
  ln -s "$QX_BINARY_DIR" "$p/dosdevices/q:"
  printf '\n[Software\\\\Wine\\\\Drives] 1700000000\n"q:"="network"\n' >>"$p/system.reg"
  WINEPREFIX=$p wineserver -p 30
  prefixes+=("$p")
done

pids=()
for k in $(seq 8); do
  QX_WINE_PREFIX=${prefixes[k - 1]} WINEPREFIX=${prefixes[k - 1]} \
    "$wine_run" "$driver" args "/quiet /log=$(winpath "$work/setup$k.log")" start "$(winpath "$setup_exe")" unseen 0 \
    >"$work/install$k.log" 2>&1 &
  pids+=($!)
done
failed=0
for k in $(seq 8); do
  wait "${pids[k - 1]}" || { echo "install $k:"; cat "$work/install$k.log"; failed=1; } >&2
done
[ "$failed" = 0 ] || fail "not every install ended with 0"

for k in $(seq 8); do
  echo "== prefix $k"
  QX_WINE_PREFIX=${prefixes[k - 1]} WINEPREFIX=${prefixes[k - 1]} drive_c=${prefixes[k - 1]}/drive_c \
    check_complete_install
  grep -q 'Exit code: 0' "$work/setup$k.log" || fail "install $k: its log does not end with exit code 0"
done
