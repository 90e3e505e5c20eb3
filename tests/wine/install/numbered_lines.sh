#!/bin/sh
# numbered_lines.sh COUNT OUT: COUNT lines "line N of a large file" (CRLF) as raw LZMA (no
# header; lc 3, lp 0, pb 2, a dictionary of 1 MiB), the stream of a large LZMA entry.
set -eu
seq 1 "$1" | awk '{ printf "line %d of a large file\r\n", $1 }' |
  xz --format=raw --lzma1=dict=1MiB,lc=3,lp=0,pb=2 >"$2.part"
mv "$2.part" "$2"
