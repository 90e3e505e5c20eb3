#!/usr/bin/env bash
# tools/fuzz.sh inflate|lzma [BUILD_DIR] [libFuzzer options]: an open-ended run of a decoder's
# fuzzer, until it finds a fault or is stopped (Ctrl-C, or -max_total_time=SECONDS). Unlike the
# suite's fixed runs it keeps what it finds: its corpus, seeded from fuzz/corpus/NAME, grows in
# BUILD_DIR/fuzz/NAME-open/corpus from run to run, and a failing input is written beside it.
# Extra options go to libFuzzer (for example -jobs=4 -workers=4, or -seed=N).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-}
case "$name" in
  inflate) target=fuzz_targets fuzzer=inflate_fuzzer ;;
  lzma) target=lzma_fuzz_target fuzzer=lzma_fuzzer ;;
  *) echo "usage: tools/fuzz.sh inflate|lzma [BUILD_DIR] [libFuzzer options]" >&2; exit 2 ;;
esac
shift
build=$root/build/main
if [[ $# -gt 0 && $1 != -* ]]; then build=$1; shift; fi
[[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "$target"
work=$build/fuzz/$name-open
mkdir -p "$work/corpus"
exec "$build/fuzz/$fuzzer" -max_len=4096 -timeout=10 -artifact_prefix="$work/" "$@" "$work/corpus" "$root/fuzz/corpus/$name"
