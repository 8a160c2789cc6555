#!/usr/bin/env python3
"""Checks the include graph of src/: arrows only downward between folders, no
circle between files, and the operating system's own headers only in the
platform files (<name>_win, _posix, _linux, _x11).

Every `#include "..."` names a path below src/. A file belongs to its folder
(src/ui/kit, src/ui/menubar and src/ui/dialogs are folders of their own; the
program's src/main.cpp sits on top of everything). A header and the source of
the same name count as one file, so a.cpp -> b.h and b.cpp -> a.h is a circle.

Exits 0 when the graph is clean, 1 with one line per fault otherwise.
Usage: check_layout.py [SRC_DIR]   (default: the src/ beside this script)
"""
import os
import re
import sys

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


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not os.path.isdir(src):
        print(f"no such folder: {src}")
        return 1
    graph, os_includes = read_includes(src)
    faults = layer_faults(graph) + os_header_faults(os_includes)
    found = circles(graph)
    faults += ["include circle: " + " <-> ".join(circle) for circle in found]
    for fault in faults:
        print(fault)
    edges = sum(len(v) for v in graph.values())
    print(f"{len(graph)} files, {edges} includes: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
