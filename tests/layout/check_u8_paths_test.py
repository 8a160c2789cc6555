#!/usr/bin/env python3
"""The narrow-path check against small made-up files: each case one file and whether it passes."""
import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leave no cache beside the script
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import check_u8_paths  # noqa: E402  (found through the path above)

PRELUDE = """#include <filesystem>
#include <string>
#include <string_view>
namespace korvi::util { std::filesystem::path u8_path(std::string_view utf8); }
namespace fs = std::filesystem;
using korvi::util::u8_path;
"""

CASES = [
    # name, file below src/, body, passes
    ("is_directory on a std::string", "shell/a.cpp",
     "bool f(const std::string& s) { std::error_code ec; return fs::is_directory(s, ec); }", False),
    ("exists on a char*", "app/b.cpp", "bool f(const std::string& s) { return fs::exists(s.c_str()); }", False),
    ("a path from a string_view", "app/c.cpp", "fs::path f(std::string_view s) { return fs::path(s); }", False),
    ("a path from a moved string", "app/d.cpp", "fs::path f(std::string s) { return fs::path(std::move(s)); }", False),
    ("a path from a string's iterators", "app/e.cpp",
     "fs::path f(const std::string& s) { return fs::path(s.begin(), s.end()); }", False),
    ("a std::string joined with /", "app/f.cpp", "fs::path f(fs::path p, const std::string& s) { return p / s; }", False),
    ("a std::string appended with /=", "app/g.cpp", "void f(fs::path& p, const std::string& s) { p /= s; }", False),
    ("a std::string added with +=", "app/h.cpp", "void f(fs::path& p, const std::string& s) { p += s; }", False),
    ("a std::string assigned", "app/i.cpp", "void f(fs::path& p, const std::string& s) { p = s; }", False),
    ("a std::string given as a member's path", "app/j.cpp",
     "void f(fs::path& p, const std::string& s) { p.replace_filename(s); }", False),
    ("a std::string given to our own function of a path", "app/k.cpp",
     "bool g(const fs::path& p); bool f(const std::string& s) { return g(s); }", False),
    ("a std::string behind auto in a template", "app/l.cpp",
     "template <class T> bool g(const T& t) { return fs::exists(t); } bool f() { auto s = std::string(\"x\"); return g(s); }",
     False),
    ("a std::string added to a literal", "app/s.cpp",
     "fs::path f(fs::path p, const std::string& s) { return p / (\"skins/\" + s); }", False),
    ("a literal outside ASCII", "app/m.cpp", "fs::path f(fs::path p) { return p / \"Скины 日本\"; }", False),
    ("a literal with a universal character name", "app/t.cpp", "fs::path f(fs::path p) { return p / \"Sk\\u00efns\"; }",
     False),
    ("a literal of escaped bytes outside ASCII", "app/u.cpp", "fs::path f(fs::path p) { return p / \"\\xc3\\x84\"; }", False),
    ("an ASCII literal joined to one outside it", "app/v.cpp", "fs::path f(fs::path p) { return p / \"ab\" \"Ä\"; }", False),
    ("made through u8_path", "shell/n.cpp",
     "bool f(const std::string& s) { std::error_code ec; return fs::is_directory(u8_path(s) / u8_path(s), ec); }", True),
    ("an ASCII literal", "app/o.cpp", "fs::path f(fs::path p) { p += \".tmp\"; return p / \"skins\"; }", True),
    ("ASCII literals that read like clang-query's errors", "app/x.cpp",
     "fs::path f(fs::path p) { return p / \"Error parsing\" / \"Incorrect type\"; }", True),
    ("ASCII written as escapes", "app/w.cpp", "fs::path f(fs::path p) { return p / \"\\x41\\101\\\\\\t\"; }", True),
    ("wide and UTF-8 text", "app/p.cpp",
     "fs::path f(const std::wstring& w) { return fs::path(w) / L\"Ä\" / u8\"日本\"; }", True),
    ("the conversion itself", "util/path_text_posix.cpp",
     "namespace korvi::util { fs::path u8_path(std::string_view s) { return fs::path(s.begin(), s.end()); } }", True),
    ("a path's text read back", "app/q.cpp", "std::string f(const fs::path& p) { return p.filename().string(); }", True),
]


def run_on(cases, batch=(), checked="src"):
    """Writes each case's file below a fresh src/ (those named in batch through one batch file
    that includes them) and runs the check on the folder checked: (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        database = []
        for _name, rel, body, _passes in cases:
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(PRELUDE + body + "\n")
            if rel not in batch:
                database.append({"directory": root, "file": path,
                                 "arguments": ["clang++", "-std=c++20", "-I", src, "-c", path]})
        if batch:
            unity = os.path.join(root, "build", "Unity", "unity_0_cxx.cxx")
            os.makedirs(os.path.dirname(unity))
            with open(unity, "w", encoding="utf-8") as f:
                f.writelines(f'#include "{os.path.join(src, rel)}"\n' for rel in batch)
            database.append({"directory": root, "file": unity,
                             "command": f"/usr/bin/c++ -std=c++20 -I{src} -o u.o -c {unity}"})
        with open(os.path.join(root, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(database, f)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_u8_paths.main(["check_u8_paths.py", "-j", "2", os.path.join(root, "compile_commands.json"),
                                        os.path.join(root, checked)])
        return code, out.getvalue()


HAVE_CLANG_QUERY = bool(shutil.which("clang-query") or shutil.which("clang-query-14"))


# scripts/test installs clang-query, so in CI a missing one is a failure, not a skip.
@unittest.skipUnless(HAVE_CLANG_QUERY or os.environ.get("CI") == "true", "clang-query is not installed")
class CheckU8Paths(unittest.TestCase):
    def test_clang_query_is_installed(self):
        self.assertTrue(HAVE_CLANG_QUERY, "clang-query is not installed (Debian: clang-tools; scripts/deps test)")

    def test_cases(self):
        code, out = run_on(CASES)
        self.assertEqual(code, 1, out)
        for name, rel, _body, passes in CASES:
            with self.subTest(name):
                found = [line for line in out.splitlines() if line.startswith(rel + ":")]
                if passes:
                    self.assertEqual(found, [], out)
                else:
                    self.assertEqual(len(found), 1, out)
                    self.assertIn("util::u8_path", found[0])
        self.assertIn(f"{len(CASES)} translation units: {sum(not c[3] for c in CASES)} faults", out)

    def test_a_batch_file_counts_for_the_files_it_includes(self):
        cases = [("narrow", "shell/a.cpp", "bool f(const std::string& s) { return fs::exists(s); }", False),
                 ("through u8_path", "shell/n.cpp", "bool g(const std::string& s) { return fs::exists(u8_path(s)); }",
                  True)]
        code, out = run_on(cases, batch=("shell/a.cpp", "shell/n.cpp"))
        self.assertEqual(code, 1, out)
        self.assertIn("shell/a.cpp:7:", out)
        self.assertNotIn("shell/n.cpp", out)
        self.assertIn("1 translation units: 1 faults", out)

    def test_a_database_with_nothing_below_src_fails_the_check(self):
        for what, cases, checked in (("no units", [], "src"),
                                     ("units of another folder", CASES[:1], "other")):
            with self.subTest(what):
                code, out = run_on(cases, checked=checked)
                self.assertEqual(code, 2, out)
                self.assertIn("no translation unit is, or includes, a file below", out)

    def test_a_file_it_cannot_read_fails_the_check(self):
        code, out = run_on([("broken", "app/r.cpp", "int f() { return undeclared_name; }", True)])
        self.assertEqual(code, 2, out)
        self.assertIn("could not read it", out)


if __name__ == "__main__":
    unittest.main()
