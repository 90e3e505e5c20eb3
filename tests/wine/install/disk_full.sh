#!/usr/bin/env bash
# extraction/disk_full.sh TEST_PROGRAM: runs the extraction test that fills a disk, on a Wine
# drive Q: mapped onto a tmpfs of 64 KiB. Mounting needs root; elsewhere it is skipped.
set -uo pipefail
program=${1:?usage: disk_full.sh TEST_PROGRAM}
skip() { echo "skipped: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "mounting a small filesystem needs root"
mountPoint=$(mktemp -d)
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
cleanup() {
  end_test_prefix
  umount "$mountPoint" 2>/dev/null
  rmdir "$mountPoint"
}
trap cleanup EXIT
mount -t tmpfs -o size=64k qxfull "$mountPoint" 2>/dev/null || skip "cannot mount a tmpfs here"

new_test_prefix
prefix=$QX_WINE_PREFIX
ln -sfn "$mountPoint" "$prefix/dosdevices/q:"

output=$(QX_FULL_DRIVE='Q:\' "$QX_SOURCE_DIR/tools/wine-run" "$program" \
  --gtest_filter=Extraction.ADiskThatFillsUpMidWrite 2>&1)
status=$?
echo "$output"
[ "$status" = 0 ] || exit "$status"
# The test must have run on the small drive, not skipped itself.
grep -q '^\[       OK \] Extraction.ADiskThatFillsUpMidWrite' <<<"$output" || { echo "the test did not run"; exit 1; }
end_test_prefix
rm -rf "$prefix"
