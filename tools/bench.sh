#!/usr/bin/env bash
# tools/bench.sh [BUILD_DIR] [BENCHMARK_FLAGS...]: the setup's Deflate decoder beside zlib's
# inflate, natively and built for i686 with the Windows toolchain (the setup's own object code
# beside mingw-w64's zlib) under Wine, on the same samples: the sample setup's entries, real
# programs (the toolchain's and Wine's own DLLs), text (this repository's sources), and the
# generated set (text, machine-code-like binary, runs, and random bytes, which are stored).
# BENCHMARK_FLAGS, if any, also run the Google Benchmark view (inflate_benchmark) with them.
# Then the LZMA decoder beside liblzma natively, on the same files compressed with liblzma and
# on generated data (lzma_ratio), and its speed built for i686 under Wine (no liblzma there).
# It ends with one line per build: "inflate i686: R x zlib (slowest sample: NAME)" and the
# same for native, R being the lowest ratio of zlib's time to ours over the samples, and
# "lzma native: R x liblzma (slowest sample: NAME)"; then the payload's MD5 beside the system's
# (advapi32) under Wine and OpenSSL's natively, one line each: "md5 i686: R x advapi32 (ours N MB/s)".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/main
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then build=$1; shift; fi
build=$(cd "$build" 2>/dev/null && pwd || echo "$build")

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target inflate_benchmark write_samples inflate_ratio lzma_ratio md5_ratio >/dev/null
# The sample setup and the decoder's object code come from the cross build.
cmake --build "$build" --target windows >/dev/null 2>&1 || echo "bench: the Windows build did not finish; using what it left" >&2
objects=("$build"/windows/CMakeFiles/setupengine.dir/payload/inflate{,_fast,_tables}.cpp.obj)
lzma_objects=("$build"/windows/CMakeFiles/setupengine.dir/payload/lzma.cpp.obj)
md5_objects=("$build"/windows/CMakeFiles/setupengine.dir/{payload/md5,support/text}.cpp.obj)
for object in "${objects[@]}" "${lzma_objects[@]}" "${md5_objects[@]}"; do
  [ -f "$object" ] || { echo "bench: $object is missing (the Windows build)" >&2; exit 1; }
done

work=$build/bench
samples=$work/samples
rm -rf "$samples" && mkdir -p "$samples"
(cd "$root" && git ls-files -z '*.cpp' '*.h' '*.md' '*.txt' | xargs -0 cat) >"$work/sources.txt"
files=("$work/sources.txt")
[ -f "$build/windows/setup.exe" ] && files+=("$build/windows/setup.exe")
for dll in /usr/lib/gcc/i686-w64-mingw32/*-posix/libstdc++-6.dll \
           /usr/lib/i386-linux-gnu/wine/i386-windows/{shell32,kernelbase,comctl32}.dll; do
  [ -f "$dll" ] && files+=("$dll")
done
"$build/bench/write_samples" "$samples" "${files[@]}"
names=()
for sample in "$samples"/*; do names+=("$(basename "$sample")"); done

if [ $# -gt 0 ]; then
  "$build/bench/inflate_benchmark" --benchmark_color=false "$@" "${files[@]}"
  echo
fi

i686-w64-mingw32-g++ -std=c++17 -O2 -static -I"$root" "$root/bench/inflate_ratio.cpp" "${objects[@]}" -lz \
  -o "$work/inflate_ratio.exe"
i686-w64-mingw32-g++ -std=c++17 -O2 -static -I"$root" "$root/bench/md5_ratio.cpp" "${md5_objects[@]}" \
  -o "$work/md5_ratio.exe"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
echo "== i686, under Wine"
(cd "$samples" && wine "$work/inflate_ratio.exe" i686 "${names[@]}") | tr -d '\r' >"$work/i686.txt"
cat "$work/i686.txt"
echo
echo "== native"
(cd "$samples" && "$build/bench/inflate_ratio" native "${names[@]}") >"$work/native.txt"
cat "$work/native.txt"
echo

# The LZMA samples: the same files, and generated data, compressed with liblzma.
lzma_samples=$work/lzma-samples
rm -rf "$lzma_samples" && mkdir -p "$lzma_samples"
"$build/bench/lzma_ratio" --write "$lzma_samples" "${files[@]}"
lzma_names=()
for sample in "$lzma_samples"/*; do lzma_names+=("$(basename "$sample")"); done
i686-w64-mingw32-g++ -std=c++17 -O2 -static -DQX_WITHOUT_LIBLZMA -I"$root" "$root/bench/lzma_ratio.cpp" \
  "${lzma_objects[@]}" -o "$work/lzma_ratio.exe"
echo
echo "== LZMA, i686 under Wine (speeds only)"
(cd "$lzma_samples" && wine "$work/lzma_ratio.exe" i686 "${lzma_names[@]}") | tr -d '\r' >"$work/lzma-i686.txt"
cat "$work/lzma-i686.txt"
echo
echo "== LZMA, native"
(cd "$lzma_samples" && "$build/bench/lzma_ratio" native "${lzma_names[@]}") >"$work/lzma-native.txt"
cat "$work/lzma-native.txt"
echo
echo "== MD5"
wine "$work/md5_ratio.exe" i686 | tr -d '\r' >"$work/md5.txt"
"$build/bench/md5_ratio" native >>"$work/md5.txt"
cat "$work/md5.txt"
echo
tail -n 1 "$work/i686.txt"
tail -n 1 "$work/native.txt"
tail -n 1 "$work/lzma-native.txt"
grep '^md5 ' "$work/md5.txt"
