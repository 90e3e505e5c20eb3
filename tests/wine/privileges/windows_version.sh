#!/usr/bin/env bash
# windows_version.sh VERSION PROGRAM: runs PROGRAM in a Wine prefix of its own whose Windows
# version is set to VERSION (win98, nt40, win2k, winxp, win7) before the program starts,
# since a program reads the version once when it starts.
set -euo pipefail
version=${1:?usage: windows_version.sh VERSION PROGRAM}
program=${2:?usage: windows_version.sh VERSION PROGRAM}
prefix="$QX_WINE_STATE/prefixes/$QX_WINE_TEST"
run="$QX_SOURCE_DIR/tools/wine-run"

rm -rf "$prefix"
mkdir -p "$QX_WINE_STATE/prefixes"
cp -a "$QX_WINE_STATE/base" "$prefix"
export QX_WINE_PREFIX="$prefix"
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

"$run" reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null
QX_WINDOWS_VERSION="$version" "$run" "$program"
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
rm -rf "$prefix"
