#!/usr/bin/env python3
"""Checks the dependency direction of the folders of src/.

No folder may reach itself through its includes (no include cycle among the folders). Every
folder is built into one CMake library (a program's folder may hold its main beside it), and a
folder includes only folders whose libraries its own library links, directly or through others;
the libraries link one another without a cycle. The assembler's folders form layers: each is
built into the library LAYERS names for it, includes only the layers below it, and its library
links only libraries of the layers below it.

Usage: check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# The assembler's layers from the bottom, with the library each one is built into.
LAYERS = [
    ("common", "yolcommon"),
    ("objfmt", "yolobjfmt"),
    ("output", "yoloutput"),
    ("source", "yolsource"),
    ("symbols", "yolsymbols"),
    ("encoding", "yolencoding"),
    ("macros", "yolmacros"),
    ("directives", "yoldirectives"),
    ("driver", "yolcore"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"', re.M)


def folder_includes(src):
    """For each folder of src/, the other folders its files include."""
    graph = {}
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        used = set()
        for path in folder.rglob("*"):
            if path.suffix in (".h", ".cpp"):
                used.update(INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")))
        used.discard(folder.name)
        graph[folder.name] = used
    return graph


def find_cycle(graph):
    """A list of folders that include one another in a ring, or None."""
    state = {}
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def cmake_libraries(text):
    """Each add_library's sources and the libraries its target_link_libraries name."""
    sources, links = {}, {}
    for name, body in re.findall(r"add_library\((\w+)\s+STATIC\s+([^)]*)\)", text):
        sources[name] = set(body.split())
    for name, body in re.findall(r"target_link_libraries\((\w+)\s+PUBLIC\s+([^)]*)\)", text):
        links.setdefault(name, set()).update(w for w in body.split() if w.startswith("yol"))
    return sources, links


def closure(library, links):
    """The libraries a library links, directly or through others."""
    seen, todo = set(), [library]
    while todo:
        for linked in links.get(todo.pop(), ()):
            if linked not in seen:
                seen.add(linked)
                todo.append(linked)
    return seen


def check_libraries(src, graph, sources, links, faults):
    """Every folder's sources in one library, and its includes within what that library links."""
    owner = {}
    for library, files in sources.items():
        for f in files:
            parts = pathlib.PurePosixPath(f).parts
            if len(parts) == 3 and parts[0] == "src":
                owner.setdefault(parts[1], set()).add(library)
    for folder in sorted(graph):
        libraries = owner.get(folder, set())
        if not libraries and [p.name for p in (src / folder).iterdir()] == ["main.cpp"]:
            continue  # a program's main over a library of another folder
        if len(libraries) != 1:
            faults.append(f"src/{folder} is built into {len(libraries)} libraries, not one")
            continue
        (library,) = libraries
        listed = {f for f in sources[library] if f.endswith(".cpp")}
        present = {f"src/{folder}/{p.name}" for p in (src / folder).glob("*.cpp")}
        for missing in sorted(present - listed - {f"src/{folder}/main.cpp"}):
            faults.append(f"{missing} is not built into {library}")
        reach = closure(library, links)
        if library in reach:
            faults.append(f"{library} links itself through other libraries")
        for used in sorted(graph[folder]):
            used_by = owner.get(used, set())
            if used_by and not used_by & reach:
                faults.append(f"src/{folder} includes src/{used}, whose library {library} does not link")


def main():
    root = pathlib.Path(sys.argv[1])
    src = root / "src"
    faults = []
    graph = folder_includes(src)
    cycle = find_cycle(graph)
    if cycle:
        faults.append("include cycle among the folders: " + " -> ".join(cycle))

    rank = {folder: i for i, (folder, _) in enumerate(LAYERS)}
    library_rank = {library: i for i, (_, library) in enumerate(LAYERS)}
    for folder, i in rank.items():
        for used in sorted(graph.get(folder, ())):
            if rank.get(used, len(LAYERS)) >= i:
                faults.append(f"src/{folder} includes src/{used}, which is not a layer below it")

    sources, links = cmake_libraries((root / "CMakeLists.txt").read_text(encoding="utf-8"))
    check_libraries(src, graph, sources, links, faults)
    for folder, library in LAYERS:
        if not any(f.startswith(f"src/{folder}/") for f in sources.get(library, ())):
            faults.append(f"src/{folder} is not built into {library}")
        for linked in sorted(links.get(library, ())):
            if library_rank.get(linked, len(LAYERS)) >= library_rank[library]:
                faults.append(f"{library} links {linked}, which is not a layer below it")

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(
        f"{len(graph)} folders in {len(sources)} libraries, no include cycle; "
        f"{len(LAYERS)} layers, each on those below it"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
