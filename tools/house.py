#!/usr/bin/env python3
"""tools/house.py [--draw]: checks the source tree's layers from its includes.

Every folder has a floor; a file may include its own folder and the folders on lower floors
only, so nothing runs back up and no two folders lean on each other. Within a folder no two
modules (a .h with its .cpp) include each other, directly or round a longer circle. The
portable folder (payload/) and the portable modules named below include no Windows header, so
that they build and are tested natively. --draw prints the folders' includes with their
counts: the house as the includes draw it. Exits 1 and names each breach.
"""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Floors, lowest first. Folders on one floor never include each other.
FLOORS = [
    ["support"],
    ["payload"],
    ["core"],
    ["ui"],
    ["privileges"],
    ["integration", "install"],
    ["product"],
    ["setup"],
]
# Beside the house: what each may stand on.
BESIDE = {
    "programs": {"programs", "install", "integration", "core", "support"},
    "tools": {"tools", "payload", "support"},
    "bench": {"bench", "payload", "support", "tests/native"},
    "fuzz": {"fuzz", "payload", "support", "tests/native"},
}
# Portable: built natively as well, so no Windows header.
PORTABLE_FOLDERS = {"payload"}
PORTABLE_FILES = {
    "support/text", "support/temporary_names", "core/journal_record", "core/command_line",
    "core/uninstaller_name", "ui/gradient", "ui/folder_rules", "setup/folder_nesting",
    "programs/brnq/removal_rules", "programs/brnq/own_name", "programs/brnq/report",
}
WINDOWS_HEADERS = re.compile(r"#\s*include\s*<(windows|winbase|winuser|winreg|aclapi|objbase|shlobj|commctrl|sspi|tlhelp32)\.h>",
                             re.I)
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def folder_of(path):
    """The house's folder of a source path: its top folder, or programs/tests and the like."""
    parts = path.split("/")
    if parts[0] == "tests" and len(parts) > 1:
        return "tests/" + parts[1]
    return parts[0]


def sources():
    for top in [f for floor in FLOORS for f in floor] + list(BESIDE):
        for directory, _, names in os.walk(os.path.join(ROOT, top)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(directory, name), ROOT)


def main():
    floor = {f: i for i, fl in enumerate(FLOORS) for f in fl}
    breaches = []
    edges = collections.Counter()
    includes = {}  # path -> the paths it includes
    for path in sources():
        text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
        here = folder_of(path)
        module = os.path.splitext(path)[0]
        if (here in PORTABLE_FOLDERS or module in PORTABLE_FILES) and WINDOWS_HEADERS.search(text):
            breaches.append(f"{path}: a portable file includes a Windows header")
        includes[path] = QUOTED.findall(text)
        for included in includes[path]:
            there = folder_of(included)
            edges[(here, there)] += 1
            if there == here:
                continue
            if here in BESIDE:
                allowed = there in BESIDE[here]
            else:
                allowed = there in floor and floor[there] < floor[here]
            if not allowed:
                breaches.append(f"{path}: includes {included}, which is not below {here}/")
    # Circles between modules (a .cpp with its .h): module A leans on module B when a file of
    # A includes B's header, directly or through headers that have no .cpp of their own.
    def implemented(header):
        return os.path.splitext(header)[0] + ".cpp" in includes

    def leans_on(path, seen):
        for included in includes.get(path, ()):
            if included in seen:
                continue
            seen.add(included)
            if implemented(included):
                yield os.path.splitext(included)[0]
            else:
                yield from leans_on(included, seen)

    modules = collections.defaultdict(set)
    for path in includes:
        module = os.path.splitext(path)[0]
        for target in leans_on(path, set()):
            if target != module:
                modules[module].add(target)
    state = {}

    def visit(module, trail):
        state[module] = "open"
        for target in sorted(modules.get(module, ())):
            if state.get(target) == "open":
                circle = trail[trail.index(target):] + [target]
                breaches.append("a circle of includes: " + " -> ".join(circle))
            elif target not in state:
                visit(target, trail + [target])
        state[module] = "done"

    for module in sorted(modules):
        if module not in state:
            visit(module, [module])

    if "--draw" in sys.argv:
        for (here, there), count in sorted(edges.items()):
            if here != there:
                print(f"{here:>14} -> {there:<12} {count}")
    for breach in breaches:
        print("house:", breach)
    if not breaches:
        print("house: every include runs downwards; no circle; the portable code has no Windows header")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
