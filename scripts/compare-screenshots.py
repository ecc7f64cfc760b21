#!/usr/bin/env python3
"""Compares two folders of screenshots pixel by pixel.

    python3 scripts/compare-screenshots.py DIR_A DIR_B

For each PNG found in either folder (subfolders too) it prints one line:
"same", "only A" / "only B", or "differs" with the count of differing pixels
(ImageMagick's compare -metric AE). Where both pictures have their table of
texts beside them (NAME.texts.tsv, written by the station's script player,
see src/app/text_regions.h), a pair whose texts differ only in what changes
from one run to the next whatever the build — times of day and durations
(21:42:13, 00:00:03: the testing window's clock, a run's start and end), a
temporary folder of mktemp (/tmp/tmp.Wf7V7KUsz3) or the port of a test
server (127.0.0.1:17601) — is compared again with those texts' boxes
blanked on both, and called "differs in run-dependent texts alone" when
the rest is the same. The table lists the window on top only, and the
screenshots of scripts/keyboard-run.sh have none: a pair that still differs
is compared once more with the boxes blanked where any table of the two
folders shows a text of times and durations alone, unless the pair's own
tables differ in more than run-dependent parts (the result panel's start
and end behind a message box, the result screen of a keyboard run), and called
"differs where other screenshots show times" when the rest is the same.
The exit status is 0 when every pair is the same or differs in one of those
ways alone, 1 otherwise, 2 for a wrong command line.
"""
import os
import re
import subprocess
import sys
import tempfile

TIME = re.compile(r"(?<![\d.:])\d{1,2}:\d{2}(?::\d{2})?(?![\d:])")
RUN_DEPENDENT = re.compile(r"(?<![\d.:])\d{1,2}:\d{2}(?::\d{2})?(?![\d:])"  # a time or a duration
                           r"|/tmp/tmp\.[A-Za-z0-9]{10}"                        # a folder of mktemp -d
                           r"|127\.0\.0\.1:\d+")                                # a test server's port


def run_independent(text):
    return RUN_DEPENDENT.sub("#", text)
PAD = 3  # pixels around a text's box: its anti-aliased edge


def pictures(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            if name.endswith(".png"):
                found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def differing_pixels(a, b):
    """The count of pixels that differ; None when the pictures cannot be compared (other sizes)."""
    done = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    if done.returncode == 2:
        return None
    try:
        return int(float(done.stderr.split()[0]))
    except (IndexError, ValueError):
        return None


def texts(png):
    """[(kind, name, (x, y, width, height), text)] of the table beside png, or None without one."""
    table = png[: -len(".png")] + ".texts.tsv"
    if not os.path.exists(table):
        return None
    rows = []
    with open(table, encoding="utf-8") as lines:
        for line in lines:
            cells = line.rstrip("\n").split("\t")
            if len(cells) >= 11:
                rows.append((cells[0], cells[9], tuple(int(c) for c in cells[1:5]), "\t".join(cells[10:])))
    return rows


def run_dependent_boxes(ta, tb):
    """The boxes of the texts that differ between the two tables when they
    differ in run-dependent parts alone; None when some text differs in more."""
    if len(ta) != len(tb):
        return None
    boxes = []
    for ra, rb in zip(ta, tb):
        if ra == rb:
            continue
        if ra[:2] != rb[:2] or run_independent(ra[3]) != run_independent(rb[3]):
            return None
        boxes += [ra[2], rb[2]]
    return boxes


def time_boxes_of_all(roots):
    """The boxes of every text of times and durations alone ("21:37:57 21:38:38") in any table under the roots."""
    boxes = set()
    for root in roots:
        for shot in pictures(root):
            for _, _, box, text in texts(os.path.join(root, shot)) or []:
                if TIME.search(text) and not TIME.sub("", text).strip():
                    boxes.add(box)
    return sorted(boxes)


def same_when_blanked(a, b, boxes, scratch):
    return differing_pixels(blanked(a, boxes, os.path.join(scratch, "a.png")),
                            blanked(b, boxes, os.path.join(scratch, "b.png"))) == 0


def blanked(png, boxes, out):
    draw = []
    for x, y, width, height in boxes:
        draw += ["-draw", f"rectangle {x - PAD},{y - PAD} {x + width + PAD},{y + height + PAD}"]
    subprocess.run(["convert", png, "-fill", "magenta", *draw, out], check=True)
    return out


def main(arguments):
    if len(arguments) != 2 or not all(os.path.isdir(a) for a in arguments):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root_a, root_b = arguments
    in_a, in_b = pictures(root_a), pictures(root_b)
    faults = 0
    shown_times = time_boxes_of_all([root_a, root_b])
    with tempfile.TemporaryDirectory() as scratch:
        for shot in sorted(in_a | in_b):
            if shot not in in_b or shot not in in_a:
                print(f"only {'A' if shot in in_a else 'B'}: {shot}")
                faults += 1
                continue
            a, b = os.path.join(root_a, shot), os.path.join(root_b, shot)
            pixels = differing_pixels(a, b)
            if pixels == 0:
                print(f"same: {shot}")
                continue
            if pixels is None:
                print(f"differs: {shot} (the pictures cannot be compared: other sizes?)")
                faults += 1
                continue
            ta, tb = texts(a), texts(b)
            boxes = []
            if ta is not None and tb is not None:
                boxes = run_dependent_boxes(ta, tb)
                if boxes is None:
                    print(f"differs: {shot} ({pixels} pixels; its texts too)")
                    faults += 1
                    continue
                if boxes and same_when_blanked(a, b, boxes, scratch):
                    print(f"differs in run-dependent texts alone: {shot} ({pixels} pixels)")
                    continue
            if shown_times and same_when_blanked(a, b, boxes + shown_times, scratch):
                print(f"differs where other screenshots show times: {shot} ({pixels} pixels)")
                continue
            print(f"differs: {shot} ({pixels} pixels)")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
