#!/usr/bin/env bash
# tools/bench.sh [BUILD_DIR] [BENCHMARK_FLAGS...]: the setup's Deflate decoder beside zlib's
# inflate, first on the sample setup (its four programs, compressed as the packer does, and
# the packed setup's own entries when it has been built), then on generated data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/main
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then build=$1; shift; fi

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target inflate_benchmark
# The sample programs come from the cross build; what it could build is enough here.
cmake --build "$build" --target windows >/dev/null 2>&1 || echo "bench: the Windows build did not finish; using what it left" >&2

files=()
for program in qxtarv qxtarvr qxtarvh brnq; do
  [ -f "$build/windows/programs/$program.exe" ] && files+=("$build/windows/programs/$program.exe")
done
[ -f "$build/windows/setup.exe" ] && files+=("$build/windows/setup.exe")

if [ ${#files[@]} -gt 0 ]; then
  echo "== the sample setup"
  "$build/bench/inflate_benchmark" --benchmark_color=false "$@" "${files[@]}"
  echo
fi
echo "== generated data"
"$build/bench/inflate_benchmark" --benchmark_color=false "$@"
