#!/usr/bin/env python3
"""The layout check against small made-up trees: each case a tree and whether it passes."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache beside the script
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import check_layout  # noqa: E402  (found through the path above)


def include_line(inc):
    if inc.startswith("#"):
        return inc + "\n"
    return f"#include {inc}\n" if inc.startswith("<") else f'#include "{inc}"\n'


def run_on(files):
    """Writes {path: [included paths]} below a fresh src/ and runs the check: (exit code, output).
    An included path in <> is written as a system include, a whole line starting with # as it stands."""
    with tempfile.TemporaryDirectory() as root:
        for rel, includes in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write("#pragma once\n#include <vector>\n")
                f.writelines(include_line(inc) for inc in includes)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_layout.main(["check_layout.py", root])
        return code, out.getvalue()


CASES = [
    # name, tree, passes, a text the output must hold
    ("downward and within a folder", {
        "util/a.h": [], "util/b.h": ["util/a.h"], "app/c.h": ["util/a.h"], "app/c.cpp": ["app/c.h", "util/b.h"],
        "main.cpp": ["app/c.h"]}, True, "0 faults"),
    ("upward between folders", {
        "util/a.h": ["app/c.h"], "app/c.h": []}, False, "util/a.h:3: includes app/c.h"),
    ("ui's folders are layers of their own", {
        "ui/kit/w.h": ["ui/dialogs/d.h"], "ui/dialogs/d.h": []}, False, "ui/kit may not use ui/dialogs"),
    ("ui's folders downward", {
        "ui/dialogs/d.h": ["ui/menubar/m.h", "ui/kit/w.h"], "ui/menubar/m.h": ["ui/kit/w.h"], "ui/kit/w.h": []},
        True, "0 faults"),
    ("nothing may include the program", {
        "shell/s.cpp": ["main.h"], "main.h": []}, False, "shell may not use main"),
    ("a header circle", {
        "util/a.h": ["util/b.h"], "util/b.h": ["util/a.h"]}, False, "include circle: util/a <-> util/b"),
    ("a circle through the sources", {
        "skins/gif.h": [], "skins/gif.cpp": ["skins/image.h"], "skins/image.h": [], "skins/image.cpp": ["skins/gif.h"]},
        False, "include circle: skins/gif <-> skins/image"),
    ("a source including its own header is no circle", {
        "util/a.h": [], "util/a.cpp": ["util/a.h"]}, True, "0 faults"),
    ("an include that is not below src", {
        "util/a.h": ["util/gone.h"]}, False, "not below src/"),
    ("a folder outside the layer list", {
        "extra/x.h": []}, False, "extra/x.h: folder not in the layer list"),
    # The operating system's headers: only platform files may include them.
    ("windows.h in a shared file", {
        "util/a.cpp": ["<windows.h>"]}, False, "util/a.cpp:3: includes <windows.h>"),
    ("windows.h indented after the #", {
        "util/a.cpp": ["#  include <windows.h>"]}, False, "util/a.cpp:3: includes <windows.h>"),
    ("unistd.h in a shared file", {
        "app/b.cpp": ["<unistd.h>"]}, False, "app/b.cpp:3: includes <unistd.h>"),
    ("a folder of system headers in a shared header", {
        "util/c.h": ["<sys/stat.h>"]}, False, "util/c.h:3: includes <sys/stat.h>"),
    ("X11 in a shared file", {
        "window/w.cpp": ["<X11/Xlib.h>"]}, False, "includes <X11/Xlib.h>"),
    ("the platform files may", {
        "util/a_win.cpp": ["<windows.h>"], "util/a_posix.cpp": ["<unistd.h>", "<pthread.h>", "<fcntl.h>"],
        "keys/k_linux.cpp": ["<linux/uinput.h>"], "window/w_x11.cpp": ["<X11/Xatom.h>", "<SDL_syswm.h>"]},
        True, "0 faults"),
    ("standard and library headers anywhere", {
        "util/a.cpp": ["<cstdio>", "<string>", "<filesystem>"], "render/r.cpp": ["<SDL.h>", "<archive.h>"]},
        True, "0 faults"),
    ("a name that only ends like a platform", {
        "util/darwin.cpp": ["<unistd.h>"]}, False, "util/darwin.cpp:3: includes <unistd.h>"),
]


class CheckLayout(unittest.TestCase):
    def test_cases(self):
        for name, tree, passes, text in CASES:
            with self.subTest(name):
                code, out = run_on(tree)
                self.assertEqual(code, 0 if passes else 1, out)
                self.assertIn(text, out)


if __name__ == "__main__":
    unittest.main()
