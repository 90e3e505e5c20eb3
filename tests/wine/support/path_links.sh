#!/usr/bin/env bash
# path_links.sh PROGRAM: lays out C:\links (a real folder with a folder inside, and a link to
# it) in a prefix of its own and runs the link check's tests there.
set -euo pipefail
program=${1:?usage: path_links.sh PROGRAM}
run="$QX_SOURCE_DIR/tools/wine-run"
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
new_test_prefix
trap end_test_prefix EXIT

links="$QX_WINE_PREFIX/drive_c/links"
mkdir -p "$links/real/inner"
echo text >"$links/real/inner/file.txt"
ln -s "$links/real" "$links/link"
"$run" "$program"
