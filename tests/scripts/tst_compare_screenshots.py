#!/usr/bin/env python3
"""scripts/compare-screenshots.py on pairs of small pictures made here with
ImageMagick, each with or without its table of texts: what counts as the
same, what as a difference. Exit 77 (skipped) without ImageMagick."""
import os
import shutil
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "compare-screenshots.py")


def picture(path, dots):
    """A 60x40 white picture with a black 2x2 dot at each (x, y)."""
    draw = []
    for x, y in dots:
        draw += ["-draw", f"rectangle {x},{y} {x + 1},{y + 1}"]
    subprocess.run(["convert", "-size", "60x40", "xc:white", "-fill", "black", *draw, path], check=True)


def table(path, rows):
    with open(path[: -len(".png")] + ".texts.tsv", "w", encoding="utf-8") as out:
        for name, x, y, text in rows:
            out.write(f"label\t{x}\t{y}\t10\t6\t8.25\t0\t1\t-\t{name}\t{text}\n")


# name, (dots, table) of A and of B (table None: none), the line wanted, exit status
CLOCK = ("LblTime", 40, 30)
CASES = [
    ("the same", ([(5, 5)], None), ([(5, 5)], None), "same: shot.png", 0),
    ("a pixel apart, no table", ([(5, 5)], None), ([(6, 5)], None), "differs: shot.png (", 1),
    ("a clock that moved", ([(42, 32)], [CLOCK + ("00:00:03",)]), ([(44, 32)], [CLOCK + ("00:00:04",)]),
     "differs in run-dependent texts alone: shot.png", 0),
    ("a clock that moved and a pixel beside it",
     ([(42, 32), (5, 5)], [CLOCK + ("00:00:03",)]), ([(44, 32)], [CLOCK + ("00:00:04",)]), "differs: shot.png (", 1),
    ("a text that changed beside its time",
     ([(42, 32)], [CLOCK + ("Начало 10:00",)]), ([(44, 32)], [CLOCK + ("Конец 10:01",)]), "differs: shot.png (", 1),
    ("a temporary folder and a server port",
     ([(42, 32)], [("lblMessage", 40, 30, "нет БД /tmp/tmp.Wf7V7KUsz3/a.db на 127.0.0.1:17601")]),
     ([(44, 32)], [("lblMessage", 40, 30, "нет БД /tmp/tmp.mBDvBWNnpb/a.db на 127.0.0.1:15733")]),
     "differs in run-dependent texts alone: shot.png", 0),
    ("a port-like number is no time", ([(42, 32)], [CLOCK + ("127.0.0.2:17601",)]),
     ([(44, 32)], [CLOCK + ("127.0.0.2:15733",)]), "differs: shot.png (", 1),
]


def main():
    if not shutil.which("convert") or not shutil.which("compare"):
        print("tst_compare_screenshots: skipped: ImageMagick's convert and compare are missing")
        return 77
    failed = 0
    for name, (dots_a, rows_a), (dots_b, rows_b), wanted, status in CASES:
        with tempfile.TemporaryDirectory() as root:
            for side, dots, rows in (("A", dots_a, rows_a), ("B", dots_b, rows_b)):
                os.makedirs(os.path.join(root, side))
                shot = os.path.join(root, side, "shot.png")
                picture(shot, dots)
                if rows is not None:
                    table(shot, rows)
            done = subprocess.run([sys.executable, SCRIPT, os.path.join(root, "A"), os.path.join(root, "B")],
                                  capture_output=True, text=True)
        if done.returncode != status or wanted not in done.stdout:
            failed += 1
            print(f"FAIL {name}: exit {done.returncode} (wanted {status}), output:\n{done.stdout}{done.stderr}"
                  f"wanted: {wanted}")
        else:
            print(f"PASS {name}")
    # A time shown by a window behind the top one (no table has it for this
    # picture): blanked where another picture's table shows a time.
    with tempfile.TemporaryDirectory() as root:
        for side, dot in (("A", (42, 32)), ("B", (44, 32))):
            os.makedirs(os.path.join(root, side))
            picture(os.path.join(root, side, "message.png"), [dot])
            table(os.path.join(root, side, "message.png"), [("lblMessage", 5, 5, "Результат сохранён")])
            picture(os.path.join(root, side, "result.png"), [dot])
            table(os.path.join(root, side, "result.png"), [CLOCK + ("10:0" + side.replace("A", "1").replace("B", "2"),)])
        os.remove(os.path.join(root, "B", "result.png"))
        done = subprocess.run([sys.executable, SCRIPT, os.path.join(root, "A"), os.path.join(root, "B")],
                              capture_output=True, text=True)
        wanted = ["differs where other screenshots show times: message.png", "only A: result.png"]
        if done.returncode != 1 or not all(w in done.stdout for w in wanted):
            failed += 1
            print(f"FAIL a time behind a message, a picture of one side: exit {done.returncode}, output:\n{done.stdout}")
        else:
            print("PASS a time behind a message, a picture of one side")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
