#!/usr/bin/env python3
"""The include check: what the compiler lets through but the layers forbid.

    check-includes.py --root <source folder> --rules <build>/include-rules.txt

The rules file is written by CMake (vintra_include_view in the root
CMakeLists.txt): for each library and program of Vintra, its folder, the
libraries it uses, every library it sees (itself and those it uses,
directly or through them), the folders it puts on its users' include path
and its files. Blocks of lines, one blank line between blocks:

    target vintra_grid_view
    folder grid
    uses vintra_grid
    sees vintra_grid_view vintra_grid
    exports
    files grid/GridViewSetup.cpp grid/GridViewSetup.h

Every C++ file in those folders must follow four rules:
- an include never climbs out of a folder ("../");
- an include reaches only a header of a library its own library sees;
- each library a library uses is included by one of its files;
- every file belongs to a library.
Each broken rule is printed as "file:line: what is wrong", and the check
exits with 1.
"""

import argparse
import os
import re
import sys

CPP_SUFFIXES = (".h", ".hpp", ".hxx", ".cpp", ".cc", ".cxx", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


class Target:
    def __init__(self, name):
        self.name = name
        self.folder = ""
        self.uses = []
        self.sees = set()
        self.exports = []
        self.files = []


def read_rules(path):
    targets = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                current = None
                continue
            key, _, value = line.partition(" ")
            words = value.split()
            if key == "target":
                current = Target(value.strip())
                targets.append(current)
            elif current is None:
                raise SystemExit(f"{path}:{number}: '{key}' outside a target block")
            elif key == "folder":
                current.folder = value.strip()
            elif key == "uses":
                current.uses = words
            elif key == "sees":
                current.sees = set(words)
            elif key == "exports":
                current.exports = words
            elif key == "files":
                current.files = [os.path.normpath(w) for w in words]
            else:
                raise SystemExit(f"{path}:{number}: unknown key '{key}'")
    for t in targets:
        t.sees.add(t.name)
    return targets


class Checker:
    def __init__(self, root, targets):
        self.root = root
        self.targets = {t.name: t for t in targets}
        self.owner = {}  # file relative to root -> target
        for t in targets:
            for f in t.files:
                self.owner.setdefault(f, t)
        self.problems = []
        self.included = {t.name: set() for t in targets}  # target -> targets it includes

    def report(self, where, text):
        self.problems.append(f"{where}: {text}")

    def exists(self, relative):
        return os.path.isfile(os.path.join(self.root, relative))

    def resolve(self, source, bracket, name):
        """The program file an include names, relative to the root, or None
        for a header that is not the program's (Qt, the system)."""
        if bracket == '"':
            beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
            if self.exists(beside):
                return beside
        if self.exists(name) and os.path.normpath(name) in self.owner:
            return os.path.normpath(name)
        for t in self.targets.values():
            for folder in t.exports:
                candidate = os.path.normpath(os.path.join(folder, name))
                if self.exists(candidate):
                    return candidate
        return None

    def check_file(self, source, target):
        path = os.path.join(self.root, source)
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, name = m.group(1), m.group(2).strip()
            where = f"{source}:{number}"
            shown = f'#include {bracket}{name}{">" if bracket == "<" else chr(34)}'
            if ".." in name.replace("\\", "/").split("/"):
                self.report(where, f"{shown} climbs out of its folder: name the header "
                            "from the source root (\"folder/Header.h\"), from a library "
                            f"that {target.name} uses")
                continue
            header = self.resolve(source, bracket, name)
            if header is None:
                continue
            reached = self.owner.get(header)
            if reached is None:
                continue  # reported once as a file of no library
            self.included[target.name].add(reached.name)
            if reached.name not in target.sees:
                self.report(where, f"{shown} reaches {reached.name} ({reached.folder}/), "
                            f"which {target.name} does not use: add it to the USES of "
                            f"{target.name} in {target.folder}/CMakeLists.txt, or move "
                            "the code to a layer that may use it")

    def check_uses(self, target):
        for used in target.uses:
            if used not in self.targets:
                continue  # not a library of the program (nothing to include)
            if used not in self.included[target.name]:
                self.report(f"{target.folder}/CMakeLists.txt",
                            f"{target.name} uses {used}, but none of its files includes "
                            f"a header of {used}: take {used} out of its USES")

    def program_files(self):
        folders = sorted({t.folder for t in self.targets.values()})
        for folder in folders:
            for dirpath, dirnames, filenames in os.walk(os.path.join(self.root, folder)):
                dirnames.sort()
                for name in sorted(filenames):
                    if name.endswith(CPP_SUFFIXES):
                        yield os.path.relpath(os.path.join(dirpath, name), self.root)

    def run(self):
        seen = set()
        for source in self.program_files():
            if source in seen:
                continue
            seen.add(source)
            target = self.owner.get(source)
            if target is None:
                self.report(source, "belongs to no library: list it in the SOURCES of "
                            "a vintra_library in its folder's CMakeLists.txt")
                continue
            self.check_file(source, target)
        for t in self.targets.values():
            self.check_uses(t)
        return self.problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source folder")
    parser.add_argument("--rules", required=True, help="include-rules.txt written by CMake")
    args = parser.parse_args()
    targets = read_rules(args.rules)
    if not targets:
        print(f"{args.rules}: no target")
        return 2
    problems = Checker(os.path.abspath(args.root), targets).run()
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include rule(s) broken")
        return 1
    print(f"includes follow the layers: {len(targets)} libraries and programs checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
