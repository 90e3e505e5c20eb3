#!/usr/bin/env bash
# tools/size-report.sh [BUILD_DIR] [SYMBOLS]: where the setup stub's bytes go. Prints the
# stub's sections (bytes used and bytes in the file), then for each section the bytes of
# every object file from the linker's map, the relocations by object file, the resources one
# by one, and the SYMBOLS largest functions and variables (default 25). Builds the stub first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/main
if [ $# -gt 0 ] && [ "${1#[0-9]}" = "$1" ]; then build=$1; shift; fi
symbols=${1:-25}

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target windows >/dev/null
stub=$build/windows/setup/setup_stub.exe
map=$build/windows/setup/setup_stub.map
[ -f "$map" ] || { echo "size-report: $map is missing" >&2; exit 1; }

python3 - "$stub" "$map" "$symbols" <<'EOF' | c++filt
import bisect, collections, re, struct, sys

stub, map_file, top = sys.argv[1], sys.argv[2], int(sys.argv[3])
image = open(stub, "rb").read()

# The section table of the PE image.
pe = struct.unpack_from("<I", image, 0x3C)[0]
count = struct.unpack_from("<H", image, pe + 6)[0]
optional_size = struct.unpack_from("<H", image, pe + 20)[0]
table = pe + 24 + optional_size
sections = []
for k in range(count):
    name, used, rva, raw, offset = struct.unpack_from("<8sIIII", image, table + 40 * k)
    sections.append((name.rstrip(b"\0").decode(), used, rva, raw, offset))
headers = min(s[4] for s in sections if s[3]) if any(s[3] for s in sections) else len(image)

print(f"{stub}: {len(image):,} bytes")
print(f"  {'section':<10}{'used':>10}{'in file':>10}")
print(f"  {'headers':<10}{'':>10}{headers:>10,}")
for name, used, _, raw, _ in sections:
    print(f"  {name:<10}{used:>10,}{raw:>10,}")

# The linker's map: output sections at the left margin, input sections indented by one space.
# An input section's name stands on a line of its own when it is long.
by_object = collections.defaultdict(collections.Counter)
by_symbol = collections.Counter()
placed = []  # (address, size, object file) of every input section
output = None
pending = None
for line in open(map_file):
    m = re.match(r"^(\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", line)
    if m:
        output = m.group(1)
        continue
    m = re.match(r"^ (\.\S+|COMMON)\s*$", line)
    if m:
        pending = m.group(1)
        continue
    m = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
    if m and output and (m.group(1) or pending):
        size = int(m.group(2), 16)
        piece = m.group(1) or pending
        pending = None
        if not size or output.startswith(".debug"):
            continue
        obj = m.group(3).strip().split("/")[-1]
        address = int(line.split("0x")[1].split()[0], 16)
        placed.append((address, size, obj))
        if output == ".idata":  # the import tables: one line per library
            obj = obj.split("(")[0]
        # The stub's constants share the code's section: count them apart.
        kind = ".rdata" if piece.startswith(".rdata") else output
        group = f"{output} ({'constants' if kind == '.rdata' else 'code'})" if output == ".text" else output
        by_object[group][obj] += size
        symbol = piece.split("$", 1)[1] if piece and "$" in piece else None
        if symbol and kind in (".text", ".data", ".rdata", ".bss"):
            by_symbol[(kind, symbol, obj)] += size
    else:
        pending = None

for name, *_ in sections:
    if name in (".rsrc", ".reloc"):  # the resources follow; relocations are the linker's
        continue
    for group in sorted(g for g in by_object if g == name or g.startswith(name + " (")):
        objects = by_object[group]
        print(f"\n{group} by object file ({sum(objects.values()):,} bytes):")
        for obj, size in objects.most_common():
            print(f"  {size:>8,}  {obj}")

# The base relocations: each absolute address in code or data costs one (2 bytes, and 8 per
# 4 KB page), so they are counted by the object file whose bytes hold them.
reloc = next((s for s in sections if s[0] == ".reloc"), None)
if reloc:
    image_base = struct.unpack_from("<I", image, pe + 24 + 28)[0]
    placed.sort()
    starts = [p[0] for p in placed]
    relocations = collections.Counter()
    block = reloc[4]
    while block + 8 <= reloc[4] + reloc[1]:
        page, length = struct.unpack_from("<II", image, block)
        if length < 8:
            break
        for k in range(8, length, 2):
            entry = struct.unpack_from("<H", image, block + k)[0]
            if entry >> 12:  # type 0 only pads a block
                address = image_base + page + (entry & 0xFFF)
                at = bisect.bisect_right(starts, address) - 1
                inside = at >= 0 and address < placed[at][0] + placed[at][1]
                relocations[placed[at][2] if inside else "(the linker's own)"] += 1
        block += length
    print(f"\n.reloc by object file ({sum(relocations.values()):,} relocations):")
    for obj, count in relocations.most_common():
        print(f"  {count:>8,}  {obj}")

# The resources, from the image's resource directory.
rsrc = next((s for s in sections if s[0] == ".rsrc"), None)
if rsrc:
    base = rsrc[4]
    kinds = {1: "cursor", 2: "bitmap", 3: "icon image", 5: "dialog", 6: "string table", 14: "icon group",
             16: "version", 24: "manifest"}

    def label(entry):
        if entry & 0x80000000:
            offset = base + (entry & 0x7FFFFFFF)
            n = struct.unpack_from("<H", image, offset)[0]
            return image[offset + 2:offset + 2 + 2 * n].decode("utf-16le")
        return str(entry)

    rows = []

    def walk(offset, path):
        named, numbered = struct.unpack_from("<HH", image, base + offset + 12)
        for k in range(named + numbered):
            entry, child = struct.unpack_from("<II", image, base + offset + 16 + 8 * k)
            if child & 0x80000000:
                walk(child & 0x7FFFFFFF, path + [entry])
            else:
                size = struct.unpack_from("<I", image, base + child + 4)[0]
                kind = kinds.get(path[0], label(path[0]))
                extra = ""
                if path[0] == 3:  # an icon image: its size and colour depth from its header
                    data_rva = struct.unpack_from("<I", image, base + child)[0]
                    data = rsrc[4] + data_rva - rsrc[2]
                    if image[data:data + 4] == b"\x89PNG":
                        extra = " (PNG)"
                    else:
                        width, _, _, bits = struct.unpack_from("<iiHH", image, data + 4)
                        extra = f" ({width} px, {bits}-bit)"
                rows.append((size, f"{kind} {label(path[1])}{extra}"))

    walk(0, [])
    print(f"\n.rsrc by resource ({sum(r[0] for r in rows):,} bytes of data, the rest is its directory):")
    for size, what in rows:
        print(f"  {size:>8,}  {what}")

print(f"\nThe {top} largest functions and variables:")
for (section, symbol, obj), size in by_symbol.most_common(top):
    print(f"  {size:>8,}  {section:<7} {symbol}  [{obj}]")
EOF
