#!/usr/bin/env bash
# The service program's 9x road: the service test program run again in a prefix whose
# Windows version is win98, where only the hidden-process test applies (and must not skip).
set -euo pipefail
test_program=${1:?usage: hidden_process.sh SERVICE_TEST.exe}
run=$QX_SOURCE_DIR/tools/wine-run
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
new_test_prefix
trap end_test_prefix EXIT

"$run" reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null
output=$QX_WINE_PREFIX/test-output.txt
"$run" "$test_program" --gtest_filter='HiddenProcess.*' >"$output" 2>&1 || { cat "$output"; exit 1; }
cat "$output"
grep -q '\[  PASSED  \] 1 test' "$output"
! grep -q 'SKIPPED' "$output"
