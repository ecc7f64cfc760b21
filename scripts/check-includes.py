#!/usr/bin/env python3
"""Refuses an include that goes up or sideways in the station's layers, and a
folder's library that does not link what the folder includes.

    python3 scripts/check-includes.py [ROOT]      (default: the project's root)
    python3 scripts/check-includes.py --layers    (prints the layer order)

The sources are the folders of ROOT/src (a subfolder such as forms/qt is a
folder of its own) and ROOT/demo. A folder may include its own headers and
those of folders in lower layers only: an include of a folder in the same
layer or a higher one, or of a folder the order below does not name, is
printed as FILE:LINE and the exit status is 1. A new folder gets its place
in LAYERS before its first include is accepted.

A folder built as one library (orbita_<folder>, "/" as "_": orbita_forms_qt)
must also link the library of every folder it includes, in its
CMakeLists.txt: PUBLIC when one of its headers includes it, PUBLIC or
PRIVATE when only its sources do. app/, which holds several programs, is
checked for the layers alone.
"""
import os
import re
import sys

# The layers from the bottom up; the folders of one layer are independent of
# each other. Every window model lies below the Qt renderers (forms/qt and
# admission/qt), so no model reaches a widget.
LAYERS = [
    ["common"],                        # conversions, the clock, the random generator, logging
    ["forms", "db"],                   # the window models' controls; the database layer
    ["startup"],                       # the launch file, the journal, the login window
    ["items"],                         # test items, their loaders and display options
    ["engine"],                        # the run's regime, item selection, judging, grades
    ["presentation"],                  # the testing window and the item surface
    ["review"],                        # the review, help and about windows
    ["library", "admission", "demo"],  # the library tree; control mode, identification, registration; the demo data
    ["forms/qt"],                      # the Qt renderer of the window models
    ["admission/qt"],                  # the admission windows' icons
    ["app"],                           # the executables and the wiring of a run
]

SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def layer_of():
    return {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}


def source_files(root):
    """(path, folder) of every source, the folder relative to src/ (demo/ is "demo")."""
    bases = [(os.path.join(root, "src"), ""), (os.path.join(root, "demo"), "demo")]
    for base, prefix in bases:
        if not os.path.isdir(base):
            continue
        for directory, _, names in os.walk(base):
            relative = os.path.relpath(directory, base)
            folder = prefix if relative == "." else os.path.join(prefix, relative) if prefix else relative
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(directory, name), folder.replace(os.sep, "/")


def included_folder(root, path, included):
    """The folder of an included project header, or None for a system or Qt header."""
    here = os.path.dirname(path)
    if os.path.exists(os.path.join(here, included)):
        target = os.path.normpath(os.path.join(here, included))
    elif os.path.exists(os.path.join(root, "src", included)):
        target = os.path.join(root, "src", included)
    elif os.path.exists(os.path.join(root, included)) and included.startswith("demo/"):
        target = os.path.join(root, included)
    else:
        return None
    target = os.path.relpath(os.path.dirname(target), root).replace(os.sep, "/")
    if target == "src" or target.startswith("src/"):
        return target[4:] or "."
    return target


def target_of(folder):
    return "orbita_" + folder.replace("/", "_")


LINK_CALL = re.compile(r"\b(orbita_library|target_link_libraries)\s*\(([^)]*)\)", re.S)


def declared_links(root, folder):
    """{library: True when PUBLIC} that the folder's own library links, or None
    when the folder's CMakeLists.txt builds no library of that name."""
    base = os.path.join(root, "demo" if folder == "demo" else os.path.join("src", folder))
    try:
        with open(os.path.join(base, "CMakeLists.txt"), encoding="utf-8") as cmake:
            text = re.sub(r"#.*", "", cmake.read())
    except FileNotFoundError:
        return None
    links, found = {}, False
    for _, arguments in LINK_CALL.findall(text):
        words = arguments.split()
        if not words or words[0] != target_of(folder):
            continue
        found = True
        public = True  # orbita_library's and target_link_libraries' words before a keyword
        for word in words[1:]:
            if word in ("PUBLIC", "INTERFACE", "LIBS"):
                public = True
            elif word == "PRIVATE":
                public = False
            else:
                links[word] = links.get(word, False) or public
    if not found and f"add_library({target_of(folder)}" not in text.replace(" ", ""):
        return None
    return links


def check(root):
    ranks = layer_of()
    faults = []
    links = {}
    told = set()  # (folder, library): a missing link is told at its first include only
    for path, folder in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = included_folder(root, path, match.group(1))
                if target is None or target == folder:
                    continue
                where = f"{os.path.relpath(path, root)}:{number}"
                if folder not in ranks:
                    faults.append(f'{where}: folder "{folder}" has no place in the layer order '
                                  "(scripts/check-includes.py, LAYERS)")
                elif target not in ranks:
                    faults.append(f'{where}: "{match.group(1)}" is of folder "{target}", '
                                  "which has no place in the layer order (scripts/check-includes.py, LAYERS)")
                elif ranks[target] == ranks[folder]:
                    faults.append(f'{where}: "{folder}" includes "{match.group(1)}" of "{target}", '
                                  "a folder of the same layer")
                elif ranks[target] > ranks[folder]:
                    faults.append(f'{where}: "{folder}" includes "{match.group(1)}" of "{target}", '
                                  "a folder of a higher layer")
                else:
                    if folder not in links:
                        links[folder] = declared_links(root, folder)
                    declared = links[folder]
                    if declared is None:
                        continue
                    library, cmake = target_of(target), os.path.join(
                        "demo" if folder == "demo" else os.path.join("src", folder), "CMakeLists.txt")
                    if (folder, library) in told:
                        continue
                    if library not in declared:
                        told.add((folder, library))
                        faults.append(f'{where}: "{folder}" includes "{match.group(1)}" but {target_of(folder)} '
                                      f"does not link {library} ({cmake})")
                    elif path.endswith(".h") and not declared[library]:
                        told.add((folder, library))
                        faults.append(f'{where}: a header of "{folder}" includes "{match.group(1)}" but '
                                      f"{target_of(folder)} links {library} PRIVATE ({cmake})")
    return faults


def main(arguments):
    if arguments == ["--layers"]:
        for rank, folders in enumerate(LAYERS):
            print(f"{rank + 1:2}  {', '.join(folders)}")
        return 0
    if len(arguments) > 1 or (arguments and arguments[0].startswith("-")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = arguments[0] if arguments else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(os.path.join(root, "src")):
        print(f"check-includes: {root} has no folder src", file=sys.stderr)
        return 2
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-includes: {len(faults)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
