#!/usr/bin/env python3
"""Writes the LZMA fuzzer's seed inputs into corpus/lzma: three bytes of output size
(little-endian), a byte of mode (see lzma_fuzzer.cpp), then a raw LZMA stream with its 5-byte
header, or, in the round-trip mode, plain data for the fuzzer to compress. Run again after
changing it; the seeds are kept in the repository."""
import lzma
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "lzma")
os.makedirs(out, exist_ok=True)


def raw_lzma(data, lc=3, lp=0, pb=2, dictionary=1 << 16, preset=6):
    filters = [{"id": lzma.FILTER_LZMA1, "preset": preset, "lc": lc, "lp": lp, "pb": pb, "dict_size": dictionary}]
    packed = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    return bytes([(pb * 5 + lp) * 9 + lc]) + struct.pack("<I", dictionary) + packed


def seed(name, size, stream, mode=0):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([size & 0xFF, (size >> 8) & 0xFF, size >> 16, mode]) + stream)


rng = random.Random(1)
text = b"the setup installs the program and its service into the program directory.\r\n" * 12
binary = bytes(rng.choice([0, 0, 0x55, 0x8B, 0xEC, 0xFF, 0xE8, rng.randrange(256)]) for _ in range(1500))
noise = bytes(rng.randrange(256) for _ in range(700))
runs = b"\0" * 900 + b"ab" * 200 + b"x" * 300
samples = {"text": text, "binary": binary, "noise": noise, "runs": runs, "byte": b"x"}

for name, data in samples.items():
    for lc, lp, pb in ((3, 0, 2), (0, 0, 0), (4, 0, 4), (0, 4, 1), (1, 2, 3)):
        seed(f"{name}-lc{lc}lp{lp}pb{pb}", len(data), raw_lzma(data, lc, lp, pb), mode=lc * 4)
    seed(f"{name}-fast", len(data), raw_lzma(data, preset=1, dictionary=4096), mode=1)
    seed(f"{name}-plain", len(data), data, mode=0x80 | (rng.randrange(32) << 2))

# Room for less than the stream yields, more than it yields (the end marker comes early).
seed("text-short-room", 100, raw_lzma(text))
seed("text-long-room", len(text) + 10, raw_lzma(text))

# Chains: one segment of the whole file, which liblzma decodes alone; and headers of chains
# for an empty file, which no table describes (a decoder must not answer before its table).
def chain(data, lc=3, dictionary=1 << 16):
    packed = raw_lzma(data, lc, 0, 0, dictionary)[5:]
    table = struct.pack("<II", len(data), len(packed))
    return bytes([0xFF, lc]) + struct.pack("<II", dictionary, 1) + table + packed


seed("chain-one-segment", len(text), chain(text))
seed("chain-empty-file", 0, bytes([0xFF, 3]) + struct.pack("<IIII", 1 << 16, 1, 0, 0))
seed("chain-empty-file-of-text", 0, chain(text))
