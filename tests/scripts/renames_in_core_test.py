#!/usr/bin/env python3
"""Every rename of the program is a commit of src/core (core/commit.hpp): a call of rename,
renameat or renameat2, in any spelling, anywhere else in src/ fails this test."""
import pathlib
import re
import sys
import unittest

SRC = pathlib.Path(__file__).resolve().parents[2] / "src"
SOURCES = (".cpp", ".hpp", ".h", ".cc")
# A call: the name not glued to a longer identifier ("rename_no_replace(", "my_rename("),
# so that "std::rename(", "::rename(", "fs::rename(" and "std::filesystem::rename(" match.
CALL = re.compile(r"(?<![\w.])(?:[\w:]*::)?rename(?:at2?)?\s*\(")
# Comments and string literals say "rename(2)" freely.
QUIET = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)


def calls(text):
    """The numbers of the lines that call a rename."""
    spoken = QUIET.sub(lambda m: "\n" * m.group().count("\n"), text)
    return [spoken.count("\n", 0, m.start()) + 1 for m in CALL.finditer(spoken)]


def places(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or path.relative_to(src).parts[0] == "core":
            continue
        for line in calls(path.read_text(encoding="utf-8", errors="replace")):
            found.append(f"{path.relative_to(src.parent)}:{line}")
    return found


class RenamesInCore(unittest.TestCase):
    def test_no_rename_outside_core(self):
        self.assertTrue((SRC / "core" / "commit.cpp").is_file(), SRC)
        self.assertEqual(places(SRC), [], "use commit_file, replace_folder or rename_no_replace")

    def test_each_spelling_is_found(self):
        cases = [
            ("rename(a, b);", [1]),
            ("::rename(a.c_str(), b.c_str())", [1]),
            ("if (std::rename (a, b) != 0)", [1]),
            ("fs::rename(a, b, ec);", [1]),
            ("x;\nstd::filesystem::rename(a, b);", [2]),
            ("renameat(AT_FDCWD, a, AT_FDCWD, b)", [1]),
            ("::renameat2(AT_FDCWD, a, AT_FDCWD, b, 0)", [1]),
            ("auto moved = rename_no_replace(a, b);", []),
            ("project.rename(a);", []),
            ("// a plain rename(2) replaces\n/* rename(a, b)\n */ f();", []),
            ('say("rename(a, b)");\nrename(a, b);', [2]),
        ]
        for text, lines in cases:
            self.assertEqual(calls(text), lines, text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
