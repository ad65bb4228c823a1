#!/usr/bin/env python3
"""Fails on an include that crosses a boundary the build's links do not allow.

The build writes a map, one line an entry, "PATH: FOLDER ...": the folder (or
single file) PATH may include its own headers and whatever each named folder
may include, all the way down; a test folder (its first named folder is the
layer it tests) may also include the tests' helpers of the layers below. Every quoted include in a mapped file must
resolve (in src/, then tests/, then beside the file) to a header in one of
the allowed folders. Files in folders the map does not name are not checked.

    check-includes.py MAP SOURCE_ROOT
    check-includes.py --self-test
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".cpp", ".h")


def read_map(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, deps = line.partition(":")
            entries[key.strip()] = deps.split()
    return entries


def allowed_folders(entries, key, seen=None):
    seen = set() if seen is None else seen
    if key in seen:
        return seen
    seen.add(key)
    for dep in entries.get(key, []):
        allowed_folders(entries, dep, seen)
    return seen


def with_lower_test_folders(entries, allowed):
    """A test folder may also use the helpers of the tests of the layers below."""
    extra = set()
    for key, deps in entries.items():
        if key.startswith("tests/") and deps and deps[0] in allowed:
            extra.add(key)
    return allowed | extra


def entry_for(entries, rel):
    """The map entry that rules the file: the file itself, else its folder."""
    if rel in entries:
        return rel
    folder = os.path.dirname(rel)
    return folder if folder in entries else None


def resolve(root, rel, name):
    for base in ("src", "tests", os.path.dirname(rel)):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(map_path, root):
    entries = read_map(map_path)
    faults = []
    checked = 0
    for top in ("src", "tests"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                key = entry_for(entries, rel)
                if key is None:
                    continue
                allowed = allowed_folders(entries, key)
                if key.startswith("tests/"):
                    allowed = with_lower_test_folders(entries, allowed)
                if key == rel:
                    allowed = allowed | {os.path.dirname(rel)}
                checked += 1
                with open(os.path.join(root, rel), encoding="utf-8") as f:
                    text = f.read()
                for line_no, match in enumerate_includes(text):
                    target = resolve(root, rel, match)
                    if target is None:
                        faults.append(f"{rel}:{line_no}: \"{match}\" is not a header of the tree")
                    elif os.path.dirname(target) not in allowed:
                        faults.append(
                            f"{rel}:{line_no}: \"{match}\" is in {os.path.dirname(target)}, "
                            f"which {key} does not link")
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} includes cross a boundary")
    return 1 if faults or checked == 0 else 0


def enumerate_includes(text):
    for match in INCLUDE.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def self_test():
    """A tree with one allowed and one crossing include: only the second fails."""
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text=""):
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
        write("src/low/Low.h")
        write("src/mid/Mid.h", '#include "low/Low.h"\n')
        write("src/top/Top.h", '#include "mid/Mid.h"\n#include "low/Low.h"\n')
        write("map.txt", "src/low:\nsrc/mid: src/low\nsrc/top: src/mid\n")
        if check(os.path.join(root, "map.txt"), root) != 0:
            print("self-test: a tree within its links was refused")
            return 1
        write("src/low/Bad.cpp", '#include "top/Top.h"\n')
        if check(os.path.join(root, "map.txt"), root) == 0:
            print("self-test: an upward include was let through")
            return 1
    print("self-test: a crossing include is caught")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(64)
    sys.exit(check(sys.argv[1], sys.argv[2]))
