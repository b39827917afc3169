#!/usr/bin/env python3
"""The include check over tiny source trees, one per kind of fault."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_includes.py"

# A sound tree: core at the bottom, the base home dsp, topics a and b (b uses a and dsp),
# app over both, shell on top.
SOUND = {
    "core/CMakeLists.txt": "dubdesk_library(core LIBRARIES fmt::fmt)",
    "core/error.hpp": "#pragma once\n#include <string>\n",
    "a/CMakeLists.txt": "dubdesk_library(a LINKS core)",
    "a/a.hpp": '#include "core/error.hpp"\n',
    "dsp/CMakeLists.txt": "dubdesk_library(dsp LINKS core)",
    "dsp/level.hpp": '#include "core/error.hpp"\n',
    "b/CMakeLists.txt": "# b reads a's records\ndubdesk_library(b\n  LINKS core a dsp\n  LIBRARIES ICU::uc)",
    "b/b.cpp": '#include "b/b.hpp"\n#include "a/a.hpp"\n#include "dsp/level.hpp"\n',
    "b/b.hpp": '#include "core/error.hpp"\n',
    "app/CMakeLists.txt": "dubdesk_library(app LINKS core a b)",
    "app/app.cpp": '#include "a/a.hpp"\n#include "b/b.hpp"\n#include "core/error.hpp"\n',
    "shell/CMakeLists.txt": "add_library(dubdesk_shell_core STATIC shell.cpp)",
    "shell/run.cpp": '#include "app/app.hpp"\n#include "core/error.hpp"\n',
}


def run_check(changes):
    files = {**SOUND, **changes}
    with tempfile.TemporaryDirectory() as scratch:
        src = pathlib.Path(scratch) / "src"
        for name, text in files.items():
            if text is None:
                continue
            path = src / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckIncludes(unittest.TestCase):
    def test_sound_tree_passes(self):
        code, out = run_check({})
        self.assertEqual(code, 0, out)
        self.assertIn("no circle, no arrow up a layer, every include linked", out)

    def test_each_fault_fails_with_its_place(self):
        cases = [
            ("core includes a topic",
             {"core/error.hpp": '#pragma once\n#include "a/a.hpp"\n'},
             'src/core/error.hpp:2: #include "a/a.hpp": an arrow up a layer (core → a)'),
            ("a topic includes app",
             {"a/a.hpp": '#include "app/app.hpp"\n'},
             "src/a/a.hpp:1: #include \"app/app.hpp\": an arrow up a layer (a → app)"),
            ("app includes the shell",
             {"app/app.cpp": '#include "shell/run.hpp"\n'},
             "an arrow up a layer (app → shell)"),
            ("a topic includes a topic it does not link",
             {"b/CMakeLists.txt": "dubdesk_library(b LINKS core)"},
             'src/b/b.cpp:2: #include "a/a.hpp": b does not link a (src/b/CMakeLists.txt)'),
            ("app includes a topic it does not link",
             {"app/CMakeLists.txt": "dubdesk_library(app LINKS core a)"},
             "app does not link b"),
            ("a link nothing includes",
             {"a/CMakeLists.txt": "dubdesk_library(a LINKS core b)"},
             "src/a/CMakeLists.txt: a links b but includes none of its headers"),
            ("two topics include each other",
             {"a/CMakeLists.txt": "dubdesk_library(a LINKS core b)",
              "a/a.cpp": '#include "b/b.hpp"\n'},
             "topics include or link each other in a circle: a → b → a"),
            ("three topics reach round through an include and links",
             {"a/CMakeLists.txt": "dubdesk_library(a LINKS core c)",
              "c/CMakeLists.txt": "dubdesk_library(c LINKS core b)",
              "c/c.cpp": '#include "b/b.hpp"\n'},
             "topics include or link each other in a circle: a → c → b → a"),
            ("a base home includes a topic",
             {"dsp/level.hpp": '#include "a/a.hpp"\n'},
             'src/dsp/level.hpp:1: #include "a/a.hpp": an arrow up a layer (dsp → a)'),
            ("two base homes include each other",
             {"dsp/CMakeLists.txt": "dubdesk_library(dsp LINKS core render)",
              "dsp/level.hpp": '#include "render/plan.hpp"\n',
              "render/CMakeLists.txt": "dubdesk_library(render LINKS core dsp)",
              "render/plan.hpp": '#include "dsp/level.hpp"\n'},
             "base homes include or link each other in a circle: dsp → render → dsp"),
            ("a declared link up a layer",
             {"a/CMakeLists.txt": "dubdesk_library(a LINKS core app)"},
             "src/a/CMakeLists.txt: a links app, an arrow up a layer (a → app)"),
            ("a link to no folder",
             {"a/CMakeLists.txt": "dubdesk_library(a LINKS core ghost)"},
             "a links ghost, which is no folder of src"),
            ("a topic that declares nothing",
             {"b/CMakeLists.txt": None},
             "src/b/CMakeLists.txt: no dubdesk_library(b LINKS ...)"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                code, out = run_check(changes)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_includes_inside_a_folder_and_of_outside_headers_are_free(self):
        code, out = run_check({
            "a/a.cpp": '#include "a/a.hpp"\n#include "generated/app_identity.hpp"\n'
                       '#include <fmt/format.h>\n#include "local.hpp"\n',
        })
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
