#!/usr/bin/env bash
# windows_version.sh VERSION PROGRAM: runs PROGRAM in a Wine prefix of its own whose Windows
# version is set to VERSION (win98, nt40, win2k, winxp, win7) before the program starts,
# since a program reads the version once when it starts.
set -euo pipefail
version=${1:?usage: windows_version.sh VERSION PROGRAM}
program=${2:?usage: windows_version.sh VERSION PROGRAM}
run="$QX_SOURCE_DIR/tools/wine-run"
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
new_test_prefix
prefix=$QX_WINE_PREFIX
trap end_test_prefix EXIT

"$run" reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null
QX_WINDOWS_VERSION="$version" "$run" "$program"
end_test_prefix
rm -rf "$prefix"
