#!/usr/bin/env python3
"""Measures the contrast of every text on screenshots from their pixels.

    python3 scripts/contrast.py SHOT.png [SHOT.png ...]   (a PNG without its table is skipped)

Each SHOT.png needs its SHOT.texts.tsv beside it (written by the station's
script player with every "snap", see src/app/text_regions.h). For each text
the script takes the pixels its lines cover, finds the background (the most
frequent colour there), the ink (the colour the text is drawn in when the
table names it, else the most frequent colour that stands apart from the
background) and the colour the ink touches most (its neighbours that are
neither ink nor the ink's own edge shades: the background, or an outline or
shadow drawn around the letters), and prints the contrast ratio of ink and
that neighbour as the accessibility guidelines define it. Large text (18
points, or 14 points bold) needs 3:1, disabled text 3:1, other text 4.5:1.
The exit status is 1 when a text falls short. ImageMagick's convert turns
the PNGs into pixels.
"""
import subprocess
import sys
from collections import Counter


def luminance(c):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = c
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def read_image(path):
    """(width, height, bytes) of the PNG as 8-bit RGB."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos)
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit(f"contrast: {path}: not an 8-bit picture")
    return int(fields[1]), int(fields[2]), ppm[pos + 1:]


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def measure(image, rect, ink_given):
    width, height, data = image
    x, y, w, h = rect
    x0, y0 = max(x - 1, 0), max(y - 1, 0)
    x1, y1 = min(x + w + 1, width), min(y + h + 1, height)
    if x1 <= x0 or y1 <= y0:
        return None
    pixels = {}
    for row in range(y0, y1):
        base = (row * width) * 3
        for col in range(x0, x1):
            i = base + col * 3
            pixels[(col, row)] = (data[i], data[i + 1], data[i + 2])
    counts = Counter(pixels.values())
    background = counts.most_common(1)[0][0]
    if ink_given:
        # The colour nearest the one the text was drawn in.
        ink = min(counts, key=lambda c: sum((a - b) ** 2 for a, b in zip(c, ink_given)))
    else:
        apart = [(n, c) for c, n in counts.items() if contrast(c, background) >= 1.5]
        if not apart:
            return background, background, background, 1.0
        # The letters' cores: the colour furthest from the background that
        # a few pixels have (small antialiased text has few of them).
        least = max(3, len(pixels) // 200)
        strong = [c for n, c in apart if n >= least] or [max(apart)[1]]
        ink = max(strong, key=lambda c: contrast(c, background))
    # What the ink touches: its neighbours that are not its own edge shades.
    touching = Counter()
    for (col, row), c in pixels.items():
        if c != ink:
            continue
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (2, 0), (-2, 0), (0, 2), (0, -2)):
            n = pixels.get((col + dx, row + dy))
            if n is not None and n != ink and contrast(n, ink) >= 1.5:
                touching[n] += 1
    neighbour = touching.most_common(1)[0][0] if touching else background
    # Antialiased edges lie between ink and background: the neighbour that
    # counts is the one furthest from the ink among the frequent ones.
    frequent = [c for c, n in touching.items() if n >= max(2, touching.most_common(1)[0][1] // 3)]
    neighbour = max(frequent or [neighbour], key=lambda c: contrast(c, ink))
    # Where the ink mostly touches the background, the background decides.
    if touching and contrast(background, ink) >= 1.5 and touching[background] * 2 >= touching.most_common(1)[0][1]:
        neighbour = background
    return background, ink, neighbour, contrast(ink, neighbour)


def main(paths):
    short = 0
    for path in paths:
        table = path[:-4] + ".texts.tsv"
        try:
            lines = open(table, encoding="utf-8").read().splitlines()
        except OSError:
            print(f"{path}: no {table}, skipped", file=sys.stderr)
            continue
        image = read_image(path)
        print(f"== {path}")
        # A text drawn again and again at about one place is one text with
        # its shadow or outline: the last drawing, on top, is read.
        drawn_last = {}
        for i, line in enumerate(lines):
            f = line.split("\t")
            if f[0] == "drawn":
                drawn_last[(f[9], f[10])] = i
        for i, line in enumerate(lines):
            f = line.split("\t")
            if f[0] == "drawn" and drawn_last[(f[9], f[10])] != i:
                continue
            kind, x, y, w, h, points, bold, enabled, ink, name, text = (line.split("\t") + [""] * 11)[:11]
            rect = (int(x), int(y), int(w), int(h))
            result = measure(image, rect, hex_colour(ink) if ink.startswith("#") else None)
            if result is None:
                continue
            background, found, neighbour, ratio = result
            large = float(points) >= 18 or (float(points) >= 14 and bold == "1")
            disabled = enabled == "0"
            need = 3.0 if large or disabled else 4.5
            verdict = "ok" if ratio >= need else "SHORT"
            if verdict != "ok":
                short += 1
            what = "large" if large else "normal"
            if disabled:
                what += ", disabled"
            shown = text if len(text) <= 40 else text[:37] + "..."
            print(f"{ratio:5.2f}:1 (needs {need}:1, {what}) {verdict:5} {kind:6} {name:22} "
                  f"ink #{'%02x%02x%02x' % found} on #{'%02x%02x%02x' % neighbour}  {shown}")
    return 1 if short else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1:]))
