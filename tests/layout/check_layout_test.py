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
    """Writes {path: [included paths] or text} below a fresh tree and runs the check on its src/: (exit
    code, output). A path is below src/ unless it starts with tests/ or cmake/. An included path in <> is
    written as a system include, a whole line starting with # as it stands."""
    with tempfile.TemporaryDirectory() as root:
        for rel, content in files.items():
            path = os.path.join(root, rel if rel.startswith(("tests/", "cmake/")) else os.path.join("src", rel))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                if isinstance(content, str):
                    f.write(content)
                    continue
                f.write("#pragma once\n#include <vector>\n")
                f.writelines(include_line(inc) for inc in content)
        os.makedirs(os.path.join(root, "src"), exist_ok=True)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_layout.main(["check_layout.py", os.path.join(root, "src")])
        return code, out.getvalue()


def speed(solo=(), never=()):
    """A cmake/KorviBuildSpeed.cmake with these lists."""
    return {"cmake/KorviBuildSpeed.cmake": "set(KORVI_UNITY_SOLO\n" + "".join(f"  {p}  # why\n" for p in solo)
            + ")\nset(KORVI_UNITY_NEVER " + " ".join(never) + ")\n"}


def local(*lines):
    """A .cpp whose anonymous namespace holds these lines."""
    return "#include <string>\nnamespace korvi {\nnamespace {\n" + "\n".join(lines) + "\n}  // namespace\n}\n"


CASES = [
    # name, tree, passes, a text the output must hold (or several)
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
    # Batches: a file means the same in any batch and alone.
    ("using namespace at namespace scope", {
        "window/input.cpp": "namespace korvi::window {\nusing namespace render;  // MB_H\nint f() { return MB_H; }\n}\n",
        "window/other.cpp": local("int g() { return 1; }")},
        False, "src/window/input.cpp:2: using namespace render at namespace scope"),
    ("using namespace in a test's anonymous namespace", {
        "tests/util/sync_test.cpp": local("using namespace std::chrono_literals;"), "tests/util/b_test.cpp": local()},
        False, "tests/util/sync_test.cpp:4: using namespace std::chrono_literals"),
    ("using namespace inside a function, and using of one name", {
        "window/input.cpp": "namespace korvi {\nusing render::MB_H;\nusing std::chrono_literals::operator\"\"ms;\n"
                            "int f() {\n    using namespace render;\n    return MB_H;\n}\n}\n",
        "window/other.cpp": local("using render::MB_H;")}, True, "0 faults"),
    ("one file-local function in two files of a target", {
        "logic/skin_edits.cpp": local("std::string text_of(const Json& v) { return v; }"),
        "logic/ui_dispatch.cpp": local("", "std::string text_of(const UiEvent& e) {", "    return e.text;", "}")},
        False, "src/logic/ui_dispatch.cpp:5: file-local name text_of is also src/logic/skin_edits.cpp:4's"),
    ("one test fixture in two test files", {
        "tests/ui/geometry_test.cpp": local("struct Fixture {", "    int w = 0;", "};"),
        "tests/ui/modal_test.cpp": local("struct Fixture : ::testing::Test {};", "TEST_F(Fixture, Opens) {}")},
        False, "file-local name Fixture is also tests/ui/geometry_test.cpp:4's"),
    ("a constant, a static function and a test twice", {
        "util/a.cpp": "namespace korvi {\nconstexpr int PAD = 4;\nstatic int twice(int x) { return 2 * x; }\n"
                      "TEST(Pad, Holds) {}\n}\n",
        "util/b.cpp": "namespace korvi {\nconst int PAD{4};\nstatic int twice(int x);\nTEST(Pad, Holds) {}\n}\n"},
        False, ("util/b.cpp:2: file-local name PAD", "util/b.cpp:3: file-local name twice")),
    ("a name after a constructor whose member initializer has braces", {
        "util/a.cpp": "namespace korvi {\nW::W(int x) : a_{x} {}\nstatic int twice(int x) { return 2 * x; }\n}\n",
        "util/b.cpp": "namespace korvi {\nstatic int twice(int x);\n}\n"},
        False, "util/b.cpp:2: file-local name twice is also src/util/a.cpp:3's"),
    ("a macro left defined in two files", {
        "util/a.cpp": "#define KORVI_HERE 1\nint a();\n", "util/b.cpp": "#define KORVI_HERE 2\nint b();\n"},
        False, "file-local name KORVI_HERE"),
    ("a using-declaration beside another file's own name", {
        "ui/menubar/menu.cpp": "namespace korvi::ui {\nusing render::fill_rect;\n}\n",
        "ui/menubar/bar.cpp": local("void fill_rect(int x) {}")}, False, "file-local name fill_rect"),
    ("file-local names apart: other targets, functions with linkage, macros undefined, one alias", {
        "util/a.cpp": local("int count(int x) { return x; }", "using Bytes = std::vector<int>;") +
                      "namespace korvi {\nint shared(int x) { return x; }\nstd::string Widget::text() const "
                      "{ return {}; }\n}\n#define KORVI_HERE 1\n#undef KORVI_HERE\n",
        "util/b.cpp": local("using Bytes = std::vector<int>;", "void PrintTo(const B&, std::ostream*) {}") +
                      "namespace korvi {\nint shared(double x) { return 1; }\nstd::string Other::text() const "
                      "{ return {}; }\n}\n#define KORVI_HERE 2\n#undef KORVI_HERE\n"
                      "namespace {\nvoid PrintTo(const A&, std::ostream*) {}\n}\n",
        "app/c.cpp": local("int count(int x) { return x; }")}, True, "0 faults"),
    ("one alias for two types", {
        "util/a.cpp": local("using Bytes = std::vector<int>;"), "util/b.cpp": local("using Bytes = std::span<int>;")},
        False, "file-local name Bytes"),
    ("file-local names in files that are not batched together", {
        "window/a_x11.cpp": local("int count(int x) { return x; }"),
        "window/b.cpp": local("int count(int x) { return x; }"),
        "shell/tk_dialogs.cpp": local("int count(int x) { return x; }"),
        "shell/c.cpp": local("int count(int x) { return x; }"),
        "ui/dialogs/a.cpp": local("constexpr int PAD = 4;"), "ui/dialogs/b.cpp": local("constexpr int PAD = 4;"),
        "tests/app/a_win_test.cpp": local("int count(int x) { return x; }"),
        "tests/app/a_posix_test.cpp": local("int count(int x) { return x; }"),
        **speed(solo=["src/shell/tk_dialogs.cpp"], never=["korvi_ui_dialogs"])}, True, "0 faults"),
    ("a Windows test beside a shared one", {
        "tests/app/a_win_test.cpp": local("int count(int x) { return x; }"),
        "tests/app/a_test.cpp": local("int count(int x) { return x; }")}, False, "file-local name count"),
    ("a shared test beside both platforms' tests", {
        "tests/app/a_win_test.cpp": local("int count(int x) { return x; }"),
        "tests/app/a_posix_test.cpp": local("int count(int x) { return x; }"),
        "tests/app/a_test.cpp": local("int count(int x) { return x; }")},
        False, "tests/app/a_test.cpp:4: file-local name count is also tests/app/a_posix_test.cpp:4's"),
    ("a class, a lambda, an operator and a constructor are read as one name each", {
        "util/a.cpp": local("struct Row {", "    int f() { return 1; }", "};",
                            "const auto pick = [](int x) { return x; };",
                            "bool operator==(const Row&, const Row&) { return true; }",
                            'const char* raw = R"(namespace { int f; })";') +
                      "namespace korvi {\nWidget::Widget(int x) : a_{x}, b_(x) { f(); }\n}\n",
        "util/b.cpp": local("int f() { return 1; }", "int a_ = 0;", "int x = 0;", "bool operator==(const B&, const B&);")},
        True, "0 faults"),
    ("an #if whose branches each open a function's brace", {
        "util/a.cpp": "namespace korvi {\n#ifdef _WIN32\nint f(int x) {\n#else\nint f(long x) {\n#endif\n"
                      "    return 0;\n}\nstatic int twice(int x) { return 2 * x; }\n}\n",
        "util/b.cpp": "namespace korvi {\nstatic int twice(int x);\n}\n"},
        False, "src/util/a.cpp: braces do not balance without the preprocessor lines (4 { against 3 })"),
    ("an #if whose branches each close one", {
        "util/a.cpp": "namespace korvi {\nint f() {\n#ifdef _WIN32\n}\n#else\n}\n#endif\n}\n", "util/b.cpp": local()},
        False, "src/util/a.cpp:8: braces do not balance without the preprocessor lines (a } that closes nothing)"),
    # A file that reaches the system's own headers compiles on its own.
    ("a shared file that includes a library header bringing Xlib", {
        "shell/tk_dialogs.cpp": ["<tk.h>"], "shell/app.cpp": []}, False,
        "src/shell/tk_dialogs.cpp: reaches <tk.h>, whose macros would reach the next file of its batch"),
    ("a shared file that reaches curl through its header", {
        "maintenance/curl_common.h": ["<curl/curl.h>"], "maintenance/http.cpp": ["maintenance/curl_common.h"],
        "maintenance/other.cpp": []}, False,
        "src/maintenance/http.cpp: reaches <curl/curl.h> through src/maintenance/curl_common.h"),
    ("a test that includes a system header GoogleTest does not bring", {
        "tests/app/settings_posix_test.cpp": ["<sys/resource.h>", "<sys/stat.h>"], "tests/app/a_test.cpp": []},
        False, "tests/app/settings_posix_test.cpp: reaches <sys/resource.h>"),
    ("a test that reaches a system header through a fixture of its own folder, named bare", {
        "tests/app/fixture.h": ["<sys/resource.h>"], "tests/app/a_test.cpp": ["fixture.h"], "tests/app/b_test.cpp": []},
        False, "tests/app/a_test.cpp: reaches <sys/resource.h> through tests/app/fixture.h"),
    ("a shared source that reaches unistd.h through a platform header", {
        "util/fd_posix.h": ["<unistd.h>"], "util/pipe.cpp": ["util/fd_posix.h"], "util/other.cpp": []},
        False, "src/util/pipe.cpp: reaches <unistd.h> through src/util/fd_posix.h"),
    ("a test support file with the pty", {
        "tests/support/fake_device.cpp": ["<pty.h>"], "tests/support/b.cpp": []}, False,
        "tests/support/fake_device.cpp: reaches <pty.h>"),
    ("listed, platform sources, files alone in their target, and GoogleTest's own", {
        "shell/tk_dialogs.cpp": ["<tk.h>"], "shell/app.cpp": [], "window/w_x11.cpp": ["<X11/Xlib.h>"],
        "window/v.cpp": [], "keys/k_linux.cpp": ["<linux/uinput.h>"], "keys/l.cpp": [],
        "tests/util/fs_test.cpp": ["<sys/stat.h>", "<unistd.h>"], "tests/util/b_test.cpp": [],
        "tests/windows_e2e/e2e_test.cpp": ["<X11/Xlib.h>"], "tests/window_x11/a_test.cpp": ["<X11/Xlib.h>"],
        "tests/window_x11/b_test.cpp": [],
        **speed(solo=["src/shell/tk_dialogs.cpp"], never=["korvi_tests_window_x11"])}, True, "0 faults"),
    ("a listed file that is gone", {
        "util/a.cpp": [], **speed(solo=["src/util/gone.cpp"])}, False,
        "KORVI_UNITY_SOLO names src/util/gone.cpp, which is not in the tree"),
]


class CheckLayout(unittest.TestCase):
    def test_cases(self):
        for name, tree, passes, text in CASES:
            with self.subTest(name):
                code, out = run_on(tree)
                self.assertEqual(code, 0 if passes else 1, out)
                for line in (text,) if isinstance(text, str) else text:
                    self.assertIn(line, out)


if __name__ == "__main__":
    unittest.main()
