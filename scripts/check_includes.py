#!/usr/bin/env python3
"""Checks the arrows between the folders of the native source tree.

Each folder of src/ is one library: core at the bottom, the base homes above it (audio
files, DSP, FFmpeg, renders, inference, the project kernel: shared by many topics), the
topics above those, app above the topics, shell on top. A folder declares the libraries it links in its CMakeLists.txt
with dubdesk_library(<folder> LINKS <folder>...). This fails, naming the file and line,
when a folder includes one above its layer, when a topic or app includes a folder it does
not link or links one it does not include, when a link is declared up a layer or to no
folder, and when folders of one layer reach each other in a circle through includes or links.

Usage: check_includes.py <src folder>
"""
import pathlib
import re
import sys

LAYERS = {"core": 0, "app": 3, "shell": 4}
BASE_HOMES = {"audio_file", "dsp", "ffmpeg", "infer", "project", "render"}
BASE_LAYER = 1
TOPIC_LAYER = 2
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".inl"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
DECLARATION = re.compile(r"dubdesk_library\s*\(([^)]*)\)", re.S)
KEYWORDS = {"LINKS", "LIBRARIES"}
# The top layer wires everything together from several targets of its own.
UNDECLARED_FOLDERS = {"shell"}


def layer(folder):
    if folder in BASE_HOMES:
        return BASE_LAYER
    return LAYERS.get(folder, TOPIC_LAYER)


def declared_links(cmake_file):
    """The folders named after LINKS in the folder's dubdesk_library call, or None."""
    if not cmake_file.is_file():
        return None
    text = re.sub(r"#[^\n]*", "", cmake_file.read_text(encoding="utf-8"))
    match = DECLARATION.search(text)
    if not match:
        return None
    links, current = [], None
    for word in match.group(1).split()[1:]:
        if word in KEYWORDS:
            current = word
        elif current == "LINKS":
            links.append(word)
    return links


def include_edges(src, folders):
    """(from folder, to folder, place) for every include of another folder's header."""
    edges = []
    for folder in folders:
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in folders and match.group(1) != folder:
                    place = f"{path.relative_to(src.parent)}:{number}"
                    edges.append((folder, match.group(1), place, line.strip()))
    return edges


def find_circle(graph, nodes):
    """One circle through the strongly connected nodes, as a list that ends where it began."""
    start = min(nodes)
    path, seen = [start], {start}
    while True:
        step = min(n for n in graph[path[-1]] if n in nodes)
        if step in seen:
            return path[path.index(step):] + [step]
        path.append(step)
        seen.add(step)


def circles(graph):
    """Strongly connected groups of more than one folder (Tarjan), each as one circle."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(find_circle(graph, group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check(src):
    src = pathlib.Path(src)
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    problems = []
    links = {}
    for folder in folders:
        if folder in UNDECLARED_FOLDERS:
            continue
        declared = declared_links(src / folder / "CMakeLists.txt")
        if declared is None:
            problems.append(f"src/{folder}/CMakeLists.txt: no dubdesk_library({folder} LINKS ...)")
            continue
        links[folder] = declared
        for target in declared:
            if target not in folders:
                problems.append(f"src/{folder}/CMakeLists.txt: {folder} links {target}, "
                                "which is no folder of src")
            elif layer(target) > layer(folder):
                problems.append(f"src/{folder}/CMakeLists.txt: {folder} links {target}, "
                                f"an arrow up a layer ({folder} → {target})")

    edges = include_edges(src, folders)
    graph = {folder: set() for folder in folders}
    for origin, target, place, line in edges:
        graph[origin].add(target)
        if layer(target) > layer(origin):
            problems.append(f"{place}: {line}: an arrow up a layer ({origin} → {target})")
        elif origin in links and target not in links[origin]:
            problems.append(f"{place}: {line}: {origin} does not link {target} "
                            f"(src/{origin}/CMakeLists.txt)")
    for origin, targets in links.items():
        for target in targets:
            if target in graph and target not in graph[origin]:
                problems.append(f"src/{origin}/CMakeLists.txt: {origin} links {target} "
                                "but includes none of its headers")
        graph[origin].update(t for t in targets if t in graph)

    for level, name in ((BASE_LAYER, "base homes"), (TOPIC_LAYER, "topics")):
        group = {f for f in folders if layer(f) == level}
        for circle in circles({f: graph[f] & group for f in group}):
            problems.append(f"{name} include or link each other in a circle: " + " → ".join(circle))

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(folders)} folders, {len(edges)} includes between them: "
          "no circle, no arrow up a layer, every include linked")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(check(sys.argv[1]))
