#!/usr/bin/env python3
"""Checks the include graph of src/: arrows only downward between folders, no
circle between files, and the operating system's own headers only in the
platform files (<name>_win, _posix, _linux, _x11).

Every `#include "..."` names a path below src/. A file belongs to its folder
(src/ui/kit, src/ui/menubar and src/ui/dialogs are folders of their own; the
program's src/main.cpp sits on top of everything). A header and the source of
the same name count as one file, so a.cpp -> b.h and b.cpp -> a.h is a circle.

It also checks that batches (unity builds, cmake/KorviBuildSpeed.cmake) do
not change what a .cpp of src/ or tests/ means: no `using namespace` at
namespace scope; no file-local name (anonymous namespace, static, a const or
constexpr variable, a type, a test, a macro left defined) that another batched
file of its target has too, where one batch would merge two overload sets or
fail on a second definition (so its braces must balance without the
preprocessor lines, or the names after them go unread); and a file that
reaches a header of the operating system or the window system, its own or
through a library's, compiles on its own: a platform source, or in
KORVI_UNITY_SOLO.

Exits 0 when the graph is clean, 1 with one line per fault otherwise.
Usage: check_layout.py [SRC_DIR]   (default: the src/ beside this script;
the tests/ and cmake/ beside SRC_DIR are read where they exist)
"""
import collections
import os
import re
import sys

import cpp_names

# The layer order, lowest first: a folder may include its own files and those
# of the folders before it, never one after it. It follows the libraries' link
# order in the CMake files (README, "Layout"); folders that do not use each
# other (skins and keys, engine and render) stand in the order the README lists.
LAYERS = [
    "util",
    "app",
    "device",
    "logic",
    "maintenance",
    "skins",
    "keys",
    "engine",
    "render",
    "ui/kit",
    "ui/menubar",
    "ui/dialogs",
    "window",
    "shell",
    "",  # src/main.cpp
]

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")

# The files the build picks by platform (cmake/KorviPlatform.cmake).
PLATFORM_FILE = re.compile(r"_(win|posix|linux|x11)\.(h|hpp|cpp|cc|c)$")
# Headers of one operating system or window system, and folders of them. The
# C and C++ standard headers and the portable libraries are not among them.
OS_HEADERS = {
    "windows.h", "winsock2.h", "ws2tcpip.h", "shellapi.h", "shlobj.h", "psapi.h", "io.h", "share.h", "direct.h",
    "unistd.h", "fcntl.h", "termios.h", "pthread.h", "pwd.h", "grp.h", "poll.h", "spawn.h", "dirent.h", "dlfcn.h",
    "pty.h", "locale.h", "wctype.h", "SDL_syswm.h",
}
OS_HEADER_FOLDERS = ("sys/", "linux/", "asm/", "X11/", "fontconfig/")


def is_os_header(name):
    return name in OS_HEADERS or name.startswith(OS_HEADER_FOLDERS)


# Library headers that bring the system's own with them: Tk's Xlib, curl's
# sockets (<winsock2.h> on Windows), libarchive's <unistd.h> and <windows.h>,
# SDL's window-system structures.
BRINGS_OS = {"tk.h", "curl/curl.h", "archive.h", "archive_entry.h", "SDL_syswm.h"}
# What GoogleTest's own headers already bring to every test file.
GTEST_BRINGS = {"sys/stat.h", "sys/types.h", "sys/wait.h", "unistd.h"}
# Platform sources compile on their own by the platform rule; platform tests
# (<name>_posix_test.cpp) are batched unless listed.
PLATFORM_SOURCE = re.compile(r"_(win|posix|linux|x11)\.cpp$")
PLATFORM_OF = re.compile(r"_(win|posix|linux|x11)(_test)?\.cpp$")
# Names a library finds by the argument's type, one overload per type.
BY_ARGUMENT = re.compile(r"^(PrintTo|operator\W.*)$")


def folder_of(rel):
    """The layer a path below src/ belongs to, or None for an unknown folder."""
    parts = rel.split("/")
    if len(parts) == 1:
        return ""
    if parts[0] == "ui" and len(parts) > 2:
        name = "ui/" + parts[1]
    else:
        name = parts[0]
    return name if name in LAYERS else None


def module_of(rel):
    return os.path.splitext(rel)[0]


def read_includes(src):
    """{file below src: [(line number, included path below src)]}, and the
    operating-system headers of files that are not platform files:
    [(file, line number, header)]."""
    graph = {}
    os_includes = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            edges = []
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        edges.append((number, m.group(1)))
                    m = SYSTEM_INCLUDE.match(line)
                    if m and is_os_header(m.group(1)) and not PLATFORM_FILE.search(name):
                        os_includes.append((rel, number, m.group(1)))
            graph[rel] = edges
    return graph, sorted(os_includes)


def os_header_faults(os_includes):
    return [
        f"{rel}:{number}: includes <{header}>, which belongs in a platform file (<name>_win, _posix, _linux, _x11)"
        for rel, number, header in os_includes
    ]


def layer_faults(graph):
    faults = []
    rank = {name: i for i, name in enumerate(LAYERS)}
    for rel in sorted(graph):
        own = folder_of(rel)
        if own is None:
            faults.append(f"{rel}: folder not in the layer list")
            continue
        for number, target in graph[rel]:
            if target not in graph:
                faults.append(f"{rel}:{number}: includes {target}, which is not below src/")
                continue
            other = folder_of(target)
            if other is None:
                continue  # already reported for the target itself
            if rank[other] > rank[own]:
                faults.append(
                    f"{rel}:{number}: includes {target}: {own or 'main'} may not use {other or 'main'}, which sits above it"
                )
    return faults


def circles(graph):
    """The circles among modules (a header and its source as one), each sorted."""
    edges = {}
    for rel, includes in graph.items():
        here = module_of(rel)
        targets = edges.setdefault(here, set())
        for _number, target in includes:
            if target in graph and module_of(target) != here:
                targets.add(module_of(target))
    # Tarjan's strongly connected components, iterative so depth is no limit.
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    return sorted(components)


def cmake_list(text, name):
    """The words of `set(NAME ...)` in a CMake file, comments left out."""
    m = re.search(r"set\(" + name + r"\b(.*?)\)", text, re.DOTALL)
    if not m:
        return []
    return [w for line in m.group(1).split("\n") for w in line.split("#", 1)[0].split()]


def target_folder(target):
    """The folder whose files a target of the build compiles."""
    if target == "korvi_test_support":
        return "tests/support"
    for prefix, folder in (("korvi_tests_", "tests/"), ("korvi_ui_", "src/ui/"), ("korvi_", "src/")):
        if target.startswith(prefix):
            return folder + target[len(prefix):]
    return None


def read_tree(root):
    """{path from root: text} of the C++ files below root's src/ and tests/."""
    files = {}
    for top in ("src", "tests"):
        for folder, _dirs, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.join(folder, name)
                    rel = os.path.relpath(path, root).replace(os.sep, "/")
                    with open(path, encoding="utf-8", errors="replace") as f:
                        files[rel] = f.read()
    return files


def system_headers_reached(rel, files, seen=None):
    """{system header: the project file that names it} for a file and the
    project headers it includes, followed through src/, tests/ and its own folder."""
    seen = set() if seen is None else seen
    if rel in seen or rel not in files:
        return {}
    seen.add(rel)
    found = {}
    here = os.path.dirname(rel)
    for line in files[rel].split("\n"):
        m = SYSTEM_INCLUDE.match(line)
        if m:
            found.setdefault(m.group(1), rel)
            continue
        m = INCLUDE.match(line)
        if m:
            for base in ("src", "tests", here):
                target = os.path.normpath(os.path.join(base, m.group(1))).replace(os.sep, "/")
                if target in files:
                    for header, by in system_headers_reached(target, files, seen).items():
                        found.setdefault(header, by)
                    break
    return found


def batch_faults(root):
    files = read_tree(root)
    speed = os.path.join(root, "cmake", "KorviBuildSpeed.cmake")
    text = ""
    if os.path.isfile(speed):
        with open(speed, encoding="utf-8") as f:
            text = f.read()
    solo = cmake_list(text, "KORVI_UNITY_SOLO")
    never = {target_folder(t) for t in cmake_list(text, "KORVI_UNITY_NEVER")}
    faults = [f"cmake/KorviBuildSpeed.cmake: KORVI_UNITY_SOLO names {rel}, which is not in the tree"
              for rel in solo if rel not in files]
    targets = collections.defaultdict(list)
    for rel in files:
        if rel.endswith(".cpp"):
            targets[os.path.dirname(rel)].append(rel)
    for folder, sources in sorted(targets.items()):
        batched = folder not in never and len(sources) > 1
        alone = set()
        for rel in sources:
            reached = system_headers_reached(rel, files)
            os_headers = sorted(h for h in reached if (is_os_header(h) or h in BRINGS_OS)
                                and not (rel.startswith("tests/") and h in GTEST_BRINGS))
            if PLATFORM_SOURCE.search(rel) or rel in solo or not batched:
                alone.add(rel)
            elif os_headers:
                via = reached[os_headers[0]]
                faults.append(f"{rel}: reaches <{os_headers[0]}>" + (f" through {via}" if via != rel else "")
                              + ", whose macros would reach the next file of its batch:"
                              " list it in KORVI_UNITY_SOLO (cmake/KorviBuildSpeed.cmake)")
        names = collections.defaultdict(list)
        for rel in sources:
            for name, line, kind in cpp_names.file_local_names(files[rel]):
                if kind == "using-namespace":
                    faults.append(f"{rel}:{line}: {name} at namespace scope reaches the rest of its batch:"
                                  " qualify the names, or put it inside a function")
                elif kind == "braces":
                    faults.append(f"{rel}" + (f":{line}" if line else "") + f": braces do not balance without the"
                                  f" preprocessor lines ({name}), so this check cannot read the names after them:"
                                  " let each #if branch close the braces it opens")
                elif rel not in alone and not BY_ARGUMENT.match(name):
                    names[name].append((rel, line, kind))
        for name, where in sorted(names.items()):
            if len({rel for rel, _, _ in where}) < 2:
                continue
            kinds = {kind for _, _, kind in where}
            if len(kinds) == 1 and next(iter(kinds)).startswith("alias:"):
                continue  # the same alias twice is one declaration
            platforms = {PLATFORM_OF.search(rel).group(1) if PLATFORM_OF.search(rel) else "" for rel, _, _ in where}
            if "win" in platforms and platforms & {"posix", "linux", "x11"} and "" not in platforms:
                continue  # never in one build
            first = where[0]
            for rel, line, _kind in where[1:]:
                if rel != first[0]:
                    faults.append(f"{rel}:{line}: file-local name {name} is also {first[0]}:{first[1]}'s,"
                                  " and one batch takes both: give one of them another name")
    return faults


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not os.path.isdir(src):
        print(f"no such folder: {src}")
        return 1
    graph, os_includes = read_includes(src)
    faults = layer_faults(graph) + os_header_faults(os_includes)
    faults += batch_faults(os.path.dirname(os.path.abspath(src)))
    found = circles(graph)
    faults += ["include circle: " + " <-> ".join(circle) for circle in found]
    for fault in faults:
        print(fault)
    edges = sum(len(v) for v in graph.values())
    print(f"{len(graph)} files, {edges} includes: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
