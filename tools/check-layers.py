#!/usr/bin/env python3
"""Refuses #include lines that go up the layer list of Engine/CMakeLists.txt.

A file may include headers of its own library, of any library of a lower layer, and of the libraries of
its own layer that its library names after USES. Every source file must belong to a library of the list.
Prints one line per offence (file:line, from-library, to-library) and exits 1 when there is any.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST_FILE = os.path.join("Engine", "CMakeLists.txt")
# Quoted includes resolve beside the including file first, then under these roots.
INCLUDE_ROOTS = ["Core/src", "Engine/src", "Player/src"]
SOURCE_SUFFIXES = (".cpp", ".h")
KEYWORDS = {"DIR", "EXCLUDE", "USES", "DEPENDS", "PCH", "DEFINED_ELSEWHERE"}
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Library:
    def __init__(self, name, layer, layer_index, folder, uses):
        self.name = name
        self.layer = layer
        self.layer_index = layer_index
        self.folder = folder
        self.uses = uses


def read_layer_list(path):
    """The orvek_layer_library(...) calls of the CMake file, in order."""
    with open(path, encoding="utf-8") as stream:
        text = "\n".join(line.split("#", 1)[0] for line in stream.read().splitlines())
    libraries = []
    layers = []
    for call in re.finditer(r"\borvek_layer_library\s*\(([^)]*)\)", text):
        words = [w.strip('"') for w in call.group(1).split()]
        if len(words) < 2:
            sys.exit(f"check-layers: malformed orvek_layer_library({call.group(1).strip()}) in {LIST_FILE}")
        name, layer = words[0], words[1]
        args = {}
        key = None
        for word in words[2:]:
            if word in KEYWORDS:
                key = word
                args.setdefault(key, [])
            elif key is not None:
                args[key].append(word)
        if not layers or layers[-1] != layer:
            layers.append(layer)
        folder = args.get("DIR", [f"Engine/src/{name}"])[0]
        libraries.append(Library(name, layer, len(layers) - 1, folder.rstrip("/"), set(args.get("USES", []))))
    if not libraries:
        sys.exit(f"check-layers: no orvek_layer_library lines found in {LIST_FILE}")
    return libraries


def owner(libraries, relative):
    """The library whose folder holds the file (the deepest one, so ECS/Systems is not ECS), or None."""
    best = None
    for library in libraries:
        if relative.startswith(library.folder + "/") and (best is None or len(library.folder) > len(best.folder)):
            best = library
    return best


def resolve(including, target):
    """Repository-relative path of a quoted include, or None when it is not one of ours."""
    candidates = [os.path.join(os.path.dirname(including), target)]
    candidates += [os.path.join(root, target) for root in INCLUDE_ROOTS]
    for candidate in candidates:
        if os.path.isfile(os.path.join(ROOT, candidate)):
            return os.path.normpath(candidate)
    return None


def describe(library):
    return f"{library.name} (layer {library.layer})"


def main():
    libraries = read_layer_list(os.path.join(ROOT, LIST_FILE))
    problems = []
    checked = 0
    for source_root in INCLUDE_ROOTS:
        for folder, _, files in os.walk(os.path.join(ROOT, source_root)):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                relative = os.path.relpath(os.path.join(folder, file_name), ROOT)
                source = owner(libraries, relative)
                if source is None:
                    problems.append(f"{relative}: belongs to no library; add its folder to the layer list")
                    continue
                checked += 1
                with open(os.path.join(ROOT, relative), encoding="utf-8", errors="replace") as stream:
                    for number, line in enumerate(stream, 1):
                        match = INCLUDE_LINE.match(line)
                        if not match:
                            continue
                        header = resolve(relative, match.group(1))
                        target = owner(libraries, header) if header else None
                        if target is None or target is source:
                            continue
                        if target.layer_index < source.layer_index:
                            continue
                        if target.layer_index == source.layer_index:
                            if target.name in source.uses:
                                continue
                            why = "same layer, not named after USES"
                        else:
                            why = "a higher layer"
                        problems.append(f"{relative}:{number}: {describe(source)} includes {match.group(1)} of "
                                        f"{describe(target)}: {why}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) break the layer list of {LIST_FILE}", file=sys.stderr)
        return 1
    print(f"check-layers: {checked} files, every include goes down the layer list")
    return 0


if __name__ == "__main__":
    sys.exit(main())
