#!/usr/bin/env python3
"""Finds every std::filesystem::path in src/ made from narrow text: a
std::string, a std::string_view, a char* or char array, one char, or their
iterators, whether by a constructor (also the implicit one of a call such as
std::filesystem::is_directory(text)), an assignment, /=, += or append. On
Windows such a path reads its bytes in the ANSI code page, so every name
outside it comes out wrong; Korvi's texts are UTF-8 and become paths through
util::u8_path (src/util/path_text_*.cpp, the one place allowed to). A string
literal whose bytes are all ASCII reads the same in every code page and may
stay; its bytes are the compiler's, after escapes and concatenation.

It reads the compiler's view, not the text: clang-query runs a matcher over
each translation unit of a compile_commands.json (a batch file counts for the
files it includes), so a path hidden behind `auto` or a function taking a
const std::filesystem::path& is found as well.

Exits 0 when nothing is found, 1 with one line per place otherwise, 2 when
clang-query is missing or cannot read a translation unit, or when the database
has no translation unit below SRC_DIR (a check of nothing passes nothing).
Usage: check_u8_paths.py [-j N] [--target TRIPLE] COMPILE_COMMANDS [SRC_DIR]
  (SRC_DIR defaults to the src/ beside this script; --target is clang's, for a
  database of another compiler such as mingw's g++)
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# The narrow character types and what is made of them. On Linux a path's own
# string_type is std::string, so the non-template members taking it count too.
MATCHER = r"""
set output diag
enable output print
set bind-root false
let nc qualType(hasCanonicalType(anyOf(asString("char"), asString("const char"))))
let ncp qualType(hasCanonicalType(pointerType(pointee(nc))))
let narrow qualType(anyOf(nc, ncp, hasCanonicalType(constantArrayType(hasElementType(nc))), hasCanonicalType(recordType(hasDeclaration(classTemplateSpecializationDecl(hasAnyName("::std::basic_string", "::std::basic_string_view", "::__gnu_cxx::__normal_iterator"), hasTemplateArgument(0, refersToType(anyOf(nc, ncp)))))))))
let narrowparam parmVarDecl(hasType(qualType(anyOf(narrow, references(narrow)))))
let pathfn cxxMethodDecl(ofClass(hasName("::std::filesystem::path")), anyOf(hasTemplateArgument(0, refersToType(narrow)), hasAnyParameter(narrowparam)))
let lit ignoringParenImpCasts(stringLiteral().bind("literal"))
match cxxConstructExpr(hasDeclaration(pathfn), unless(hasAnyArgument(ignoringParenImpCasts(stringLiteral())))).bind("narrow")
match callExpr(callee(pathfn), unless(hasAnyArgument(ignoringParenImpCasts(stringLiteral())))).bind("narrow")
match cxxConstructExpr(hasDeclaration(pathfn), hasAnyArgument(lit))
match callExpr(callee(pathfn), hasAnyArgument(lit))
"""

BINDS = re.compile(r'^(.+?):(\d+):(\d+): note: "(narrow|literal)" binds here$')
ERROR = re.compile(r"^(.+?):(\d+):(\d+): (?:fatal )?error: (.*)$")
# What clang-query says of the matcher itself, at its row and column: never a
# line of the source it echoes, nor a literal it prints.
MATCHER_ERROR = re.compile(r"^\d+:\d+: (?:Error|Incorrect|Matcher not found)")
# The conversions themselves.
ALLOWED = re.compile(r"^util/path_text_[a-z0-9]+\.cpp$")


def units(database, src):
    """The translation units of the database that are, or include, files below src."""
    src = os.path.realpath(src)
    picked = []
    for entry in database:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(src + os.sep):
            picked.append(entry)
        elif path.endswith((".cxx", ".cpp")) and os.sep + "Unity" + os.sep in path:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            if any(os.path.realpath(p).startswith(src + os.sep) for p in re.findall(r'#include\s*"([^"]+)"', text)):
                picked.append(entry)
    return picked


def arguments(entry):
    """The compiler's arguments of an entry, without the compiler, the output and the input."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c"):
            skip = arg == "-o"
            continue
        if arg == entry["file"] or arg.startswith("-o"):
            continue
        out.append(arg)
    return out


def printed_literal(lines, at):
    """The literal as clang-query prints the binding whose note is lines[at]."""
    for k in range(at + 1, len(lines) - 1):
        if lines[k] == 'Binding for "literal":':
            return lines[k + 1]
    return ""


def literal_is_ascii(printed):
    """Whether a narrow literal as clang prints it holds only ASCII bytes. The
    print is of the bytes the program gets (escapes, universal character names
    and adjacent literals resolved), with every byte that is not printable
    ASCII as an octal escape. Anything else it shows counts as not ASCII."""
    m = re.fullmatch(r'"((?:\\.|[^"\\])*)"', printed)
    if not m:
        return False
    for piece in re.findall(r"\\[0-7]{1,3}|\\.|.", m.group(1)):
        if piece[0] == "\\" and piece[1:].isdigit():
            if int(piece[1:], 8) >= 0x80:
                return False
        elif piece[0] == "\\" and piece[1] in "xuU":
            return False
        elif ord(piece[0]) >= 0x80:
            return False
    return True


_CXX_DIRS = {}


def cxx_include_dirs(compiler):
    """The C++ library's header folders `compiler` searches, asked of it; none for clang, which finds its own.
    clang finds a cross compiler's library (mingw's) only when told."""
    if "clang" in os.path.basename(compiler):
        return []
    if compiler not in _CXX_DIRS:
        proc = subprocess.run([compiler, "-std=c++20", "-E", "-x", "c++", "-v", "-"], input="", capture_output=True,
                              text=True, errors="replace")
        dirs, inside = [], False
        for line in proc.stderr.splitlines():
            if line.startswith("#include <...>"):
                inside = True
            elif line.startswith("End of search list"):
                inside = False
            elif inside and "/c++" in line:
                dirs.append(os.path.normpath(line.strip()))
        _CXX_DIRS[compiler] = dirs
    return _CXX_DIRS[compiler]


def run_one(clang_query, matcher_file, entry, target):
    args = arguments(entry)
    compiler = (entry["arguments"] if "arguments" in entry else shlex.split(entry["command"]))[0]
    dirs = cxx_include_dirs(compiler)
    if dirs:
        args = ["-nostdinc++"] + [a for d in dirs for a in ("-isystem", d)] + args
    if target:
        args = ["--target=" + target] + args
    cmd = [clang_query, "-f", matcher_file, entry["file"], "--"] + args + ["-Wno-everything"]
    proc = subprocess.run(cmd, cwd=entry["directory"], capture_output=True, text=True, errors="replace")
    return entry, proc


def check(picked, src, jobs, target, clang_query):
    src = os.path.realpath(src)
    faults, broken = set(), []
    with tempfile.NamedTemporaryFile("w", suffix=".query", delete=False) as f:
        f.write(MATCHER)
        matcher_file = f.name
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            runs = [pool.submit(run_one, clang_query, matcher_file, e, target) for e in picked]
            for run in concurrent.futures.as_completed(runs):
                entry, proc = run.result()
                errors = [m.group(0) for m in map(ERROR.match, proc.stdout.splitlines() + proc.stderr.splitlines()) if m]
                errors += [line for line in proc.stdout.splitlines() if MATCHER_ERROR.match(line)]
                if proc.returncode != 0 or errors:
                    broken.append(f"{entry['file']}: clang-query could not read it: "
                                  + ("; ".join(errors[:3]) or proc.stderr.strip()[-300:]))
                    continue
                lines = proc.stdout.splitlines()
                for at, line in enumerate(lines):
                    m = BINDS.match(line)
                    if not m:
                        continue
                    path = os.path.realpath(os.path.join(entry["directory"], m.group(1)))
                    if not path.startswith(src + os.sep):
                        continue
                    rel = os.path.relpath(path, src).replace(os.sep, "/")
                    if ALLOWED.match(rel):
                        continue
                    row, col = int(m.group(2)), int(m.group(3))
                    if m.group(4) == "literal" and literal_is_ascii(printed_literal(lines, at)):
                        continue
                    faults.add((rel, row, col))
    finally:
        os.unlink(matcher_file)
    return sorted(faults), sorted(broken)


def main(argv):
    parser = argparse.ArgumentParser(description="std::filesystem paths made from narrow text, in src/")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--target", default="")
    parser.add_argument("database")
    parser.add_argument("src", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
    opts = parser.parse_args(argv[1:])
    clang_query = shutil.which("clang-query") or shutil.which("clang-query-14")
    if not clang_query:
        print("clang-query is not installed (Debian: clang-tools; scripts/deps test installs it)")
        return 2
    if os.path.isdir(opts.database):
        opts.database = os.path.join(opts.database, "compile_commands.json")
    with open(opts.database, encoding="utf-8") as f:
        database = json.load(f)
    picked = units(database, opts.src)
    if not picked:
        print(f"{opts.database}: no translation unit is, or includes, a file below {opts.src}:"
              " a database of another tree, or not yet written by the build?")
        return 2
    faults, broken = check(picked, opts.src, max(1, opts.jobs), opts.target, clang_query)
    for rel, row, col in faults:
        print(f"{rel}:{row}:{col}: a std::filesystem::path made from narrow text: make it with util::u8_path")
    for line in broken:
        print(line)
    print(f"{len(picked)} translation units: {len(faults)} faults")
    if broken:
        return 2
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
