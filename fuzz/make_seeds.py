#!/usr/bin/env python3
"""Writes the decoder fuzzer's seed inputs into corpus/inflate: three bytes of output size
(little-endian), a byte of streaming mode (window choice in the low two bits, the sink's run
to refuse above them), then a raw Deflate stream. Run again after changing it; the seeds are
kept in the repository."""
import os
import random
import zlib

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "inflate")
os.makedirs(out, exist_ok=True)


def raw_deflate(data, level=9, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def seed(name, size, stream, mode=0):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([size & 0xFF, (size >> 8) & 0xFF, size >> 16, mode]) + stream)


rng = random.Random(1)
text = b"the setup installs the program and its service into the program directory.\r\n" * 12
binary = bytes(rng.choice([0, 0, 0x55, 0x8B, 0xEC, 0xFF, 0xE8, rng.randrange(256)]) for _ in range(1500))
noise = bytes(rng.randrange(256) for _ in range(700))
runs = b"\0" * 900 + b"ab" * 200 + b"x" * 300
samples = {"text": text, "binary": binary, "noise": noise, "runs": runs, "byte": b"x", "empty": b""}

for name, data in samples.items():
    for level in (0, 1, 6, 9):
        seed(f"{name}-level{level}", len(data), raw_deflate(data, level))
    seed(f"{name}-fixed", len(data), raw_deflate(data, 9, zlib.Z_FIXED))
    seed(f"{name}-huffman", len(data), raw_deflate(data, 9, zlib.Z_HUFFMAN_ONLY))
    seed(f"{name}-rle", len(data), raw_deflate(data, 9, zlib.Z_RLE))

# Room for less than the stream yields, a stream cut short, and a reserved block type.
seed("text-short-room", 100, raw_deflate(text))
seed("text-cut", len(text), raw_deflate(text)[:-5])
seed("reserved-type", 4, bytes([0x07]))

# Output longer than the window, so that it moves; one with the sink refusing its second run.
long_text = text * 150
long_runs = b"\0" * 100000 + b"ab" * 30000 + bytes(range(256)) * 200
for name, data in {"long-text": long_text, "long-runs": long_runs}.items():
    for level in (1, 9):
        seed(f"{name}-level{level}", len(data), raw_deflate(data, level), mode=level & 3)
seed("long-runs-refused", len(long_runs), raw_deflate(long_runs), mode=2 << 2 | 1)
seed("text-stored-window", 3000, raw_deflate(long_text[:3000], 0), mode=3)
