#!/usr/bin/env python3
"""Draws the small interface pictures into resources/: "drop_down.png", the chevron of a section
header row that opens and closes (it points down; the row turns it over when open).

Each picture comes at 1x and as a "@2x" variant. Standard library only: the shape is sampled on a
4x4 grid per pixel and written by the emoticon script's PNG writer. The output is committed; re-run
after a change.
"""
import math
import os

from draw_emoticons import png

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")
SAMPLES = 4
INK = (90, 90, 96)


def segment_distance(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - x0 - t * dx, y - y0 - t * dy)


def chevron(x, y):
    """A downward chevron of round-capped strokes 2.6 points wide in a 16 x 16 point box."""
    width = 2.6
    return (segment_distance(x, y, 3.5, 5.5, 8, 10.5) <= width / 2 or
            segment_distance(x, y, 8, 10.5, 12.5, 5.5) <= width / 2)


def render(inside, size, scale, colour):
    n = size * scale
    rows = []
    step = 1.0 / (scale * SAMPLES)
    for py in range(n):
        row = []
        for px in range(n):
            hits = sum(1 for sy in range(SAMPLES) for sx in range(SAMPLES)
                       if inside(px / scale + (sx + 0.5) * step, py / scale + (sy + 0.5) * step))
            row.append(colour + (hits / (SAMPLES * SAMPLES),))
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        with open(os.path.join(OUT, "drop_down" + suffix + ".png"), "wb") as f:
            f.write(png(render(chevron, 16, scale, INK)))
    print("drew drop_down.png into %s" % OUT)


if __name__ == "__main__":
    main()
