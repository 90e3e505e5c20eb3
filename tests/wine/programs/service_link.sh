#!/usr/bin/env bash
# The service while its data folder is replaced by a link: lays down C:\elsewhere with a file
# in it, and when the test asks (C:\swap-data-folder), puts a link to it in the data folder's
# place while the service runs.
set -euo pipefail
test_program=${1:?usage: service_link.sh SERVICE_TEST.exe}
run=$QX_SOURCE_DIR/tools/wine-run
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
new_test_prefix
trap end_test_prefix EXIT

drive=$QX_WINE_PREFIX/drive_c
mkdir -p "$drive/elsewhere"
echo mine >"$drive/elsewhere/keep.txt"
output=$QX_WINE_PREFIX/test-output.txt
"$run" "$test_program" --gtest_filter='NtServiceWithDataLink.*' >"$output" 2>&1 &
test_process=$!
for _ in $(seq 300); do
  [ -e "$drive/swap-data-folder" ] && break
  kill -0 "$test_process" 2>/dev/null || break
  sleep 0.1
done
if [ -e "$drive/swap-data-folder" ]; then
  mv "$drive/QX Tarv Data" "$drive/QX Tarv Data.old"
  ln -s "$drive/elsewhere" "$drive/QX Tarv Data"
fi
status=0
wait "$test_process" || status=$?
cat "$output"
[ "$status" = 0 ] || exit 1
grep -q '\[  PASSED  \] 1 test' "$output"
! grep -q 'SKIPPED' "$output"
[ "$(ls "$drive/elsewhere")" = keep.txt ] || { echo "something changed where the link leads"; exit 1; }
