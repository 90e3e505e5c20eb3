#!/usr/bin/env bash
# planted_library.sh PROGRAM STUB: copies PROGRAM into a downloads folder of its own prefix
# beside STUB planted as "secur32.dll", tells Wine to prefer a library found there, and runs
# PROGRAM twice: once loading the library by its bare name (the plant must be picked up, or
# the test proves nothing), once as the setup loads it (the system's library must be used).
set -euo pipefail
program=${1:?usage: planted_library.sh PROGRAM STUB}
stub=${2:?usage: planted_library.sh PROGRAM STUB}
run="$QX_SOURCE_DIR/tools/wine-run"
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
new_test_prefix
prefix=$QX_WINE_PREFIX
trap end_test_prefix EXIT

downloads="$prefix/drive_c/users/Public/Downloads"
mkdir -p "$downloads"
cp "$program" "$downloads/setup.exe"
cp "$stub" "$downloads/secur32.dll"
export WINEDLLOVERRIDES="secur32=n,b;mscoree,mshtml="

QX_PLANTED_MODE=bare "$run" "$downloads/setup.exe"
QX_PLANTED_MODE=setup "$run" "$downloads/setup.exe"
end_test_prefix
rm -rf "$prefix"
