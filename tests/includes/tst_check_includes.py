#!/usr/bin/env python3
"""The include check run on small source trees: a tree that follows the
layers passes, each broken rule fails naming the file, the line and the
rule; and the real tree with one planted "../" include fails.

    tst_check_includes.py <check-includes.py> <source root> <include-rules.txt>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK, SOURCE_ROOT, REAL_RULES = sys.argv[1:4]

# Three layers and the kit: top uses middle, middle uses base and the kit;
# base_view shares base's folder and uses base.
RULES = """\
target kit
folder kit
uses
sees kit
exports kit
files kit/Kit.h

target base
folder base
uses
sees base
exports
files base/Base.cpp base/Base.h

target base_view
folder base
uses base
sees base_view base
exports
files base/View.cpp base/View.h

target middle
folder middle
uses base kit
sees middle base kit
exports
files middle/Middle.cpp middle/Middle.h middle/sub/Part.h

target top
folder top
uses middle
sees top middle base kit
exports
files top/Top.cpp top/Top.h
"""

# Every include that the layers allow, and lines that only look like one.
GOOD_TREE = {
    "kit/Kit.h": "#pragma once\n#include <cstdint>\n",
    "base/Base.h": "#pragma once\n#include <QString>\n",
    "base/Base.cpp": '#include "Base.h"\n#include "base/Base.h"\n',
    "base/View.h": "#pragma once\n",
    "base/View.cpp": '#include "View.h"\n#include "Base.h"\n',
    "middle/Middle.h": '#pragma once\n#include "base/Base.h"\n#include <Kit.h>\n',
    "middle/Middle.cpp": '#include "Middle.h"\n#include "sub/Part.h"\n#include "Kit.h"\n',
    "middle/sub/Part.h": '#pragma once\n#include "middle/Middle.h"\n',
    "top/Top.h": '#pragma once\n#include "middle/Middle.h"\n',
    "top/Top.cpp": ('#include "Top.h"\n'
                    '// #include "../base/Base.h" was here once\n'
                    '#include "base/Base.h"\n'
                    '#include <vector>\n'),
}


def write_tree(folder, files, rules):
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    rules_path = os.path.join(folder, "include-rules.txt")
    with open(rules_path, "w", encoding="utf-8") as f:
        f.write(rules)
    return rules_path


def run_check(root, rules_path):
    done = subprocess.run([sys.executable, CHECK, "--root", root, "--rules", rules_path],
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class IncludeCheck(unittest.TestCase):
    def check_tree(self, changes, rules=RULES):
        files = dict(GOOD_TREE)
        files.update(changes)
        files = {k: v for k, v in files.items() if v is not None}
        with tempfile.TemporaryDirectory() as root:
            return run_check(root, write_tree(root, files, rules))

    def test_a_tree_that_follows_the_layers_passes(self):
        code, output = self.check_tree({})
        self.assertEqual(code, 0, output)
        self.assertIn("5 libraries and programs checked", output)

    def test_each_broken_rule_fails_naming_the_file_the_line_and_the_rule(self):
        cases = [
            ("an include that climbs out of its folder, even to a library it uses",
             {"top/Top.cpp": '#include "Top.h"\n\n#include "../base/Base.h"\n'},
             'top/Top.cpp:3: #include "../base/Base.h" climbs out of its folder'),
            ("an include that climbs out of a subfolder into its own folder",
             {"middle/sub/Part.h": '#pragma once\n#include "../Middle.h"\n'},
             'middle/sub/Part.h:2: #include "../Middle.h" climbs out of its folder'),
            ("a header of a layer above, named from the root",
             {"base/Base.cpp": '#include "Base.h"\n#include "top/Top.h"\n'},
             'base/Base.cpp:2: #include "top/Top.h" reaches top (top/), which base does not use'),
            ("a header of a layer above, in angle brackets",
             {"middle/Middle.cpp": '#include "Middle.h"\n#include "Kit.h"\n#include <top/Top.h>\n'},
             "middle/Middle.cpp:3: #include <top/Top.h> reaches top (top/), which middle does not use"),
            ("a header of another library of the same folder, by its name",
             {"base/Base.cpp": '#include "Base.h"\n#include "View.h"\n'},
             'base/Base.cpp:2: #include "View.h" reaches base_view (base/), which base does not use'),
            ("the kit's header by name from a library that does not use the kit",
             {"base/Base.h": "#pragma once\n#include <Kit.h>\n"},
             "base/Base.h:2: #include <Kit.h> reaches kit (kit/), which base does not use"),
            ("a library used but never included",
             {"middle/Middle.h": '#pragma once\n#include "base/Base.h"\n',
              "middle/Middle.cpp": '#include "Middle.h"\n#include "sub/Part.h"\n'},
             "middle/CMakeLists.txt: middle uses kit, but none of its files includes a header of kit"),
            ("a file of no library",
             {"top/Forgotten.h": "#pragma once\n"},
             "top/Forgotten.h: belongs to no library"),
        ]
        for sentence, changes, problem in cases:
            with self.subTest(sentence):
                code, output = self.check_tree(changes)
                self.assertEqual(code, 1, output)
                self.assertIn(problem, output)
                self.assertIn("1 include rule(s) broken", output)

    def test_every_broken_include_is_told_not_only_the_first(self):
        code, output = self.check_tree({
            "base/Base.cpp": '#include "../top/Top.h"\n#include "middle/Middle.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn('base/Base.cpp:1: #include "../top/Top.h" climbs out', output)
        self.assertIn('base/Base.cpp:2: #include "middle/Middle.h" reaches middle', output)
        self.assertIn("2 include rule(s) broken", output)

    def test_the_program_passes_and_fails_with_one_include_planted_in_it(self):
        folders = set()
        with open(REAL_RULES, encoding="utf-8") as f:
            for line in f:
                if line.startswith("folder "):
                    folders.add(line.split()[1])
        self.assertIn("grid", folders)
        self.assertIn("app", folders)
        with tempfile.TemporaryDirectory() as root:
            for folder in folders:
                shutil.copytree(os.path.join(SOURCE_ROOT, folder), os.path.join(root, folder))
            code, output = run_check(root, REAL_RULES)
            self.assertEqual(code, 0, output)

            planted = os.path.join(root, "grid", "GridModel.cpp")
            with open(planted, encoding="utf-8") as f:
                lines = f.readlines()
            lines.insert(1, '#include "../installation/Globals.h"\n')
            with open(planted, "w", encoding="utf-8") as f:
                f.writelines(lines)
            code, output = run_check(root, REAL_RULES)
            self.assertEqual(code, 1, output)
            self.assertIn('grid/GridModel.cpp:2: #include "../installation/Globals.h" climbs out of its folder',
                          output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
