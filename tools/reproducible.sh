#!/usr/bin/env bash
# tools/reproducible.sh QXPACK [JOBS]: builds the Windows programs of this source tree twice,
# from two copies in folders of different names and lengths, and compares them byte for byte:
# the stubs, the product's programs and the packed setups. QXPACK is the native packer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qxpack=$1 jobs=${2:-4}
work=$(mktemp -d /tmp/qx-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
targets=(setup_stub qxtarv qxtarvr qxtarvh brnq sample_setup plain_setup desktop_setup addon_setup)

build() {  # folder
  local source=$1/source build=$1/build
  mkdir -p "$source"
  # The tracked files as they stand in the work tree, without any build output.
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$source" 2>/dev/null) ||
    (cd "$root" && tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$source")
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DQX_PACK="$qxpack" >/dev/null
  cmake --build "$build" --target "${targets[@]}" -- -j "$jobs" >"$1/build.log" || { cat "$1/build.log" >&2; exit 1; }
  (cd "$build" && find . -path ./CMakeFiles -prune -o -name '*.exe' -print | sort) >"$1/programs.txt"
}

build "$work/a"
build "$work/second-copy-in-a-longer-folder"
first=$work/a/build second=$work/second-copy-in-a-longer-folder/build
cmp -s "$work/a/programs.txt" "$work/second-copy-in-a-longer-folder/programs.txt" ||
  { echo "reproducible: the builds made different programs" >&2; diff "$work"/*/programs.txt >&2; exit 1; }
status=0
while read -r program; do
  if ! cmp -s "$first/$program" "$second/$program"; then
    echo "reproducible: $program differs between the builds ($(cmp -l "$first/$program" "$second/$program" | wc -l) bytes)" >&2
    status=1
  fi
done <"$work/a/programs.txt"
[ "$status" = 0 ] && echo "reproducible: $(wc -l <"$work/a/programs.txt") programs are the same in both builds"
exit "$status"
