#!/usr/bin/env python3
"""Draws the pictures of the media screens into resources/:

- "soundbar_plate_mono.png" (248 x 30) and "soundbar_mono.png" (242 x 26): the level meter of the
  voice-note screen, a dark sunken plate and the bar that is cut to the level, green to red;
- "file_48.png", "file_video_48.png", "file_sound_48.png": the 48-point file icons of the file
  balloon (a page with a folded corner; with a film strip; with a note);
("direct_48.png" and "link_48.png", the marks of a direct and a by-link transfer, come from
draw_viewer_icons.py; the balloon draws them at 14 points.)

Each at 1x and "@2x". Standard library only; the emoticon script's PNG writer. The output is
committed; re-run after a change.
"""
import math
import os

from draw_emoticons import png
from draw_transcript_images import render as render_samples

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")
SAMPLES = 3


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def render(width, height, scale, paint):
    return render_samples(width, height, scale, paint, SAMPLES)


def rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def plate(x, y):
    if not rounded(x, y, 0, 0, 248, 30, 6):
        return (0, 0, 0, 0)
    if not rounded(x, y, 1.5, 1.5, 246.5, 28.5, 5):
        return (150, 150, 156, 1.0)
    return mix((40, 42, 46), (70, 72, 78), y / 30) + (1.0,)


def bar(x, y):
    if not rounded(x, y, 0, 0, 242, 26, 4):
        return (0, 0, 0, 0)
    t = x / 242
    colour = mix((70, 200, 80), (240, 210, 60), min(1, t * 1.6)) if t < 0.62 else mix((240, 210, 60), (230, 60, 50), (t - 0.62) / 0.38)
    # Segments with a dark gap every 8 points, and a gloss on the upper half.
    if x % 8 > 6.5:
        colour = mix(colour, (30, 30, 30), 0.6)
    if y < 12:
        colour = mix(colour, (255, 255, 255), 0.25 * (1 - y / 12))
    return colour + (1.0,)


def page(mark):
    def paint(x, y):
        left, top, right, bottom, fold = 9, 3, 39, 45, 9
        inside = left <= x <= right and top <= y <= bottom and not (x > right - fold and y < top + fold and (x - (right - fold)) > (y - top))
        if not inside:
            return (0, 0, 0, 0)
        edge = x < left + 1.2 or x > right - 1.2 or y < top + 1.2 or y > bottom - 1.2 or abs((x - (right - fold)) - (y - top)) < 1.2
        if x > right - fold and y < top + fold and (x - (right - fold)) <= (y - top):
            return (200, 204, 212, 1.0) if not edge else (120, 124, 132, 1.0)
        if edge:
            return (120, 124, 132, 1.0)
        m = mark(x, y)
        if m:
            return m
        return mix((255, 255, 255), (232, 236, 242), (y - top) / (bottom - top)) + (1.0,)
    return paint


def no_mark(x, y):
    return None


def film(x, y):
    if 14 <= x <= 34 and 18 <= y <= 38:
        if (x < 17.5 or x > 30.5) and (y % 4) < 2:
            return (250, 250, 250, 1.0)
        return (60, 64, 74, 1.0)
    return None


def note(x, y):
    ink = (60, 90, 170, 1.0)
    if math.hypot((x - 19) / 4.2, (y - 34) / 3.2) <= 1:
        return ink
    if 21.5 <= x <= 23.2 and 17 <= y <= 34:
        return ink
    if 23 <= x <= 30 and 17 <= y <= 22 and y - 17 <= (30 - x) * 0.8 + 2:
        return ink
    return None


PICTURES = {
    "soundbar_plate_mono.png": (248, 30, plate),
    "soundbar_mono.png": (242, 26, bar),
    "file_48.png": (48, 48, page(no_mark)),
    "file_video_48.png": (48, 48, page(film)),
    "file_sound_48.png": (48, 48, page(note)),
}


def main():
    for name, (w, h, paint) in PICTURES.items():
        for scale, suffix in ((1, ""), (2, "@2x")):
            with open(os.path.join(OUT, name[:-4] + suffix + ".png"), "wb") as f:
                f.write(png(render(w, h, scale, paint)))


if __name__ == "__main__":
    main()
