#!/usr/bin/env python3
"""scripts/check-includes.py on small trees of its own: each case writes a
few sources into a temporary project and expects the exit status and a
piece of what the script prints."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes.py")

# A tree in the layer order: every include goes down or stays in its folder.
BASE = {
    "src/common/clock.h": "#pragma once\n#include <QDateTime>\n",
    "src/forms/form.h": '#pragma once\n#include "common/clock.h"\n',
    "src/forms/form.cpp": '#include "forms/form.h"\n#include "form.h"\n',
    "src/forms/qt/form_view.h": '#pragma once\n#include "forms/form.h"\n',
    "src/db/database.h": '#pragma once\n#include "common/clock.h"\n',
    "src/engine/judge.h": '#pragma once\n#include "db/database.h"\n#include "forms/form.h"\n',
    "src/presentation/orb_test.h": '#pragma once\n#include "engine/judge.h"\n',
    "src/app/main.cpp": '#include "presentation/orb_test.h"\n#include "forms/qt/form_view.h"\n#include "demo/generator.h"\n',
    "demo/generator.h": '#pragma once\n#include "db/database.h"\n',
}

CASES = [
    # name, files added to BASE, exit status, piece of the output
    ("every include goes down", {}, 0, ""),
    ("upward", {"src/common/random.h": '#pragma once\n\n#include "engine/judge.h"\n'}, 1,
     'src/common/random.h:3: "common" includes "engine/judge.h" of "engine", a folder of a higher layer'),
    ("upward with angle brackets", {"src/db/query.cpp": "#include <presentation/orb_test.h>\n"}, 1,
     'src/db/query.cpp:1: "db" includes "presentation/orb_test.h" of "presentation"'),
    ("sideways, between two folders of one layer", {"src/db/form_rows.h": '#include "forms/form.h"\n'}, 1,
     "a folder of the same layer"),
    ("a model reaching the Qt renderer", {"src/engine/view.cpp": '#include "forms/qt/form_view.h"\n'}, 1,
     '"engine" includes "forms/qt/form_view.h" of "forms/qt", a folder of a higher layer'),
    ("a folder with no place in the order", {"src/widgets/panel.h": '#include "forms/form.h"\n'}, 1,
     'folder "widgets" has no place in the layer order'),
    ("a header of a folder with no place", {"src/widgets/panel.h": "#pragma once\n",
                                           "src/app/panel.cpp": '#include "widgets/panel.h"\n'}, 1,
     'of folder "widgets", which has no place in the layer order'),
    ("the demo data reaching the Qt renderer", {"demo/run.cpp": '#include "forms/qt/form_view.h"\n'}, 1,
     'demo/run.cpp:1: "demo" includes "forms/qt/form_view.h"'),
    # The links of a folder's library, beside its includes.
    ("every include linked", {"src/engine/CMakeLists.txt": "orbita_library(orbita_engine PUBLIC orbita_db\n"
                                                          "  orbita_forms PRIVATE orbita_common)\n",
                              "src/engine/judge.cpp": '#include "engine/judge.h"\n#include "common/clock.h"\n'}, 0, ""),
    ("an include not linked", {"src/engine/CMakeLists.txt": "# orbita_forms comes through orbita_db\n"
                                                           "orbita_library(orbita_engine PUBLIC orbita_db)\n"}, 1,
     'src/engine/judge.h:3: "engine" includes "forms/form.h" but orbita_engine does not link orbita_forms'),
    ("a header's include linked PRIVATE",
     {"src/engine/CMakeLists.txt": "orbita_library(orbita_engine PUBLIC orbita_db PRIVATE orbita_forms)\n"}, 1,
     'a header of "engine" includes "forms/form.h" but orbita_engine links orbita_forms PRIVATE'),
    ("target_link_libraries of a library of its own",
     {"demo/CMakeLists.txt": "add_library(orbita_demo STATIC generator.h)\n"
                             "target_link_libraries(orbita_demo PUBLIC orbita_common)\n"}, 1,
     "orbita_demo does not link orbita_db (demo/CMakeLists.txt)"),
    ("commented out, a system header, a missing header",
     {"src/common/text.cpp": '// #include "engine/judge.h"\n#include <vector>\n#include "engine/gone.h"\n'}, 0, ""),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **files}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    failed = 0
    for name, files, status, piece in CASES:
        code, output = run(files)
        if code != status or piece not in output:
            failed += 1
            print(f"FAIL {name}: exit {code} (wanted {status}), output:\n{output}wanted a line with: {piece}")
        else:
            print(f"PASS {name}")
    # A wrong command line is told, not taken for a tree.
    for arguments in (["--no-such-option"], ["/nonexistent/tree"]):
        done = subprocess.run([sys.executable, SCRIPT, *arguments], capture_output=True, text=True)
        if done.returncode != 2 or not done.stderr:
            failed += 1
            print(f"FAIL {' '.join(arguments)}: exit {done.returncode}, wanted 2 with a message")
        else:
            print(f"PASS {' '.join(arguments)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
