#!/usr/bin/env bash
# tools/pack_bench.sh REFERENCE_QXPACK [BUILD_DIR] [SIZES_MB...]: this tree's qxpack beside a
# reference packer (another build's qxpack, e.g. one built from main), on the sample setup and
# on products of the given sizes (default 500 and 1200 MB) made of real PE code: Wine's
# Windows DLLs, as some files of many MB and many small ones. Prints time, peak memory and
# payload size of both, and their ratios. The inputs live under /tmp and are deleted after.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reference=$1
build=${2:-$root/build/main}
shift $(($# > 1 ? 2 : 1))  # what is left: the sizes
sizes=(500 1200)
[ $# -eq 0 ] || sizes=("$@")
qxpack=$build/tools/qxpack stub=$build/windows/setup/setup_stub.exe
work=$(mktemp -d /tmp/qx-pack-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# This tree's packer in Deflate, the reference's one method, when it has a choice of methods.
if "$qxpack" --help | grep -q -- '--method deflate'; then
  printf '#!/bin/sh\nexec "%s" --method deflate "$@"\n' "$qxpack" >"$work/qxpack-deflate"
  chmod +x "$work/qxpack-deflate"
  ours=$work/qxpack-deflate
else
  ours=$qxpack
fi

dlls=$(find /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/x86_64-linux-gnu/wine/x86_64-windows \
  -name '*.dll' -type f 2>/dev/null | sort)
[ -n "$dlls" ] || { echo "pack_bench: no Wine DLLs to make a product of" >&2; exit 1; }

# A product of about MB megabytes: a quarter in one file, a quarter in two, a quarter in ten,
# the rest in files of 1 MB; the PE code repeated when there is not enough of it.
make_product() {  # folder, MB
  local dir=$1 mb=$2
  mkdir -p "$dir"
  {
    head -c $((mb * 1048576 / 4)) >"$dir/big.bin"
    for i in 1 2; do head -c $((mb * 1048576 / 8)) >"$dir/half$i.bin"; done
    for i in $(seq 10); do head -c $((mb * 1048576 / 40)) >"$dir/tenth$i.bin"; done
    for i in $(seq $((mb / 4))); do head -c 1048576 >"$dir/f$i.dll"; done
  } < <(while echo "$dlls" | xargs cat 2>/dev/null; do :; done)
}

measure() {  # label, packer, output, args...
  local label=$1 packer=$2 out=$3
  shift 3
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$packer" --stub "$stub" --out "$out" "$@" >/dev/null
  read -r seconds kb <"$work/time.txt"
  local payload
  payload=$("$qxpack" --list "$out" | sed -n 's/.*payload \([0-9]*\) bytes.*/\1/p')
  printf '%-42s %8.2f s %8.0f MB %12d bytes\n' "$label" "$seconds" "$((kb / 1024))" "$payload"
  echo "$seconds $kb $payload" >"$work/last.txt"
}

compare() {  # what, args...
  local what=$1
  shift
  measure "$what, reference" "$reference" "$work/reference.exe" "$@"
  read -r rs rk rp <"$work/last.txt"
  measure "$what, this tree" "$ours" "$work/new.exe" "$@"
  read -r ns nk np <"$work/last.txt"
  awk -v rs="$rs" -v ns="$ns" -v rk="$rk" -v nk="$nk" -v rp="$rp" -v np="$np" 'BEGIN {
    printf "%-42s %8.2f x faster, %.2f x the memory, payload %+.3f %%\n", "  ratio", rs / (ns > 0 ? ns : 0.01), nk / rk, 100 * (np - rp) / rp }'
  rm -f "$work/reference.exe" "$work/new.exe"
}

echo "qxpack $("$qxpack" --version) beside $reference; $(nproc) cores"
programs=$build/windows/programs
compare "the sample setup" "$programs/qxtarv.exe" "$programs/qxtarvr.exe" "$programs/qxtarvh.exe" "$programs/brnq.exe"
for mb in "${sizes[@]}"; do
  make_product "$work/product" "$mb"
  files=("$work"/product/*)
  compare "a product of $mb MB, ${#files[@]} files" "${files[@]}"
  for jobs in 1 4 8; do
    [ "$jobs" -lt "$(nproc)" ] || continue
    measure "  this tree, --jobs $jobs" "$ours" "$work/new.exe" --jobs "$jobs" "${files[@]}"
    rm -f "$work/new.exe"
  done
  rm -rf "$work/product"
done
