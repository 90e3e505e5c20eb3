#!/usr/bin/env bash
# The two start-up failures of the setup, each run as a user would meet it: a watcher program
# starts the setup in the test's Wine prefix, reads its box and presses OK. Each setup must
# then end with exit code 1620 (a damaged setup), without a window and without writing; and so
# must the bare stub where no box can be shown at all.
# Arguments: SETUP_STUB.exe SAMPLE_SETUP.exe BOX_WATCHER.exe [LZMA_SETUP.exe]
set -uo pipefail
stub=$1 sample=$2 watcher=$3 lzma=${4:-}
run=$QX_SOURCE_DIR/tools/wine-run
work=$(mktemp -d)
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
new_test_prefix
prefix=$QX_WINE_PREFIX
export WINEDEBUG=-all
trap 'end_test_prefix; rm -rf "$work"' EXIT

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A copy of the sample setup with the byte at offset (from the payload's start) changed.
corrupt() {
  python3 - "$sample" "$1" "$2" <<'PY'
import struct, sys
source, target, where = sys.argv[1], sys.argv[2], sys.argv[3]
image = bytearray(open(source, "rb").read())
pe = struct.unpack_from("<I", image, 0x3C)[0]
sections, optional = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
table = pe + 24 + optional
for i in range(sections):
    name, _, _, _, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
    if name.rstrip(b"\0") == b".data1":
        total = struct.unpack_from("<I", image, raw)[0]
        offset = raw + (20 + 5 if where == "directory" else 20 + total - 1)
        image[offset] ^= 0x01
        open(target, "wb").write(image)
        sys.exit(0)
sys.exit("no .data1 section in " + source)
PY
}

# Runs one setup beside the watcher and checks the outcome.
expect_box() {
  local name=$1 setup=$2 text=$3
  echo "== $name"
  wine reg query 'HKLM\Software\QX Software' >/dev/null 2>&1 && fail "$name: the product key exists before the run"
  touch "$work/before"
  sleep 1  # file times below have one-second steps
  "$run" "$watcher" "Z:${setup//\//\\}" "$text" >"$work/watcher.log" 2>&1
  local watcher_status=$?
  cat "$work/watcher.log"
  [ "$watcher_status" = 0 ] || fail "$name: the watcher saw something else (above)"
  wine reg query 'HKLM\Software\QX Software' >/dev/null 2>&1 && fail "$name: the setup wrote its product key"
  local written
  written=$(find "$prefix/drive_c" -newer "$work/before" -type f -not -path '*/windows/*' -not -path '*/users/*/Temp/*')
  [ -z "$written" ] || fail "$name: the setup wrote files: $written"
}

expect_box "the bare stub" "$stub" "Cannot Access Source Files."
for where in directory data; do
  corrupt "$work/setup-$where.exe" "$where" || { fail "cannot make the damaged setup"; continue; }
  expect_box "one byte changed in the payload's $where" "$work/setup-$where.exe" \
    'The file has been corrupted in transfer.\r\nRedownload the installer.'
done

# A setup with a method table whose digest matches but which names a method unknown to the
# setup is refused the same way.
unknown_method() {
  python3 - "$lzma" "$1" <<'PY'
import hashlib, struct, sys
source, target = sys.argv[1], sys.argv[2]
image = bytearray(open(source, "rb").read())
pe = struct.unpack_from("<I", image, 0x3C)[0]
sections, optional = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
table = pe + 24 + optional
for i in range(sections):
    name, _, _, _, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
    if name.rstrip(b"\0") == b".data1":
        total = struct.unpack_from("<I", image, raw)[0]
        directory, n = raw + 20, 1
        while image[directory + 26 * (n - 1) + 13] == 0:
            n += 1
        if image[directory] != 0:
            sys.exit("no method table in " + source)
        methods = directory + 26 * n + struct.unpack_from("<I", image, directory + 22)[0]
        image[methods + 1] = 7
        image[raw + 4:raw + 20] = hashlib.md5(image[raw + 20:raw + 20 + total]).digest()
        open(target, "wb").write(image)
        sys.exit(0)
sys.exit("no .data1 section in " + source)
PY
}
if [ -n "$lzma" ]; then
  unknown_method "$work/setup-method.exe" || fail "cannot make the setup with an unknown method"
  expect_box "an unknown method in the method table" "$work/setup-method.exe" \
    'The file has been corrupted in transfer.\r\nRedownload the installer.'
fi
# A session whose desktop has no display: no window can be created there. The stub tries its
# box a few times, leaves the text in the debugger's output and still ends as a damaged setup,
# not with 0, which would read as success.
echo "== the bare stub where no box can be shown"
end_test_prefix
WINEDEBUG=warn+debugstr timeout 120 env -u DISPLAY wine "$stub" >"$work/no-display.log" 2>&1
status=$?
[ "$status" = $((1620 & 255)) ] || fail "no box: the stub ended with $status, not 1620 (seen as 1620 & 255)"
grep -q 'OutputDebugStringA "Cannot Access Source Files."' "$work/no-display.log" ||
  fail "no box: its text is not in the debugger's output"
grep -q 'nodrv_CreateWindow' "$work/no-display.log" || fail "no box: the session could create windows after all"
end_test_prefix

[ "$failures" = 0 ] && echo "all start-up failures behave"
exit $((failures > 0))
