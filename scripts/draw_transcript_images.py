#!/usr/bin/env python3
"""Draws the pictures of the chat transcript into resources/:

- "balloon_<colour>.png" for each balloon colour the settings offer (blue, gray, green, orange,
  pink, purple, yellow) and "balloon_selected.png": a glossy balloon of 48 x 32 points with its
  tail at the bottom right, for balloons on the right (the left ones are drawn mirrored). It is
  stretched at column 24 and row 15, so those must be plain body;
- "msg_waiting.png", "msg_sent.png", "msg_confirmed.png", "msg_send_failed.png": the 24-point
  status pictures beside the user's own balloons (a clock, a tick, a green disc with a tick, a red
  disc with an exclamation mark);
- "downarrow.png" and "downarrow_long.png": the arrow of the older-messages header.

Each picture comes at 1x and as a "@2x" variant. Standard library only: shapes are sampled on a
4 x 4 grid per pixel and written by the emoticon script's PNG writer. The output is committed;
re-run after a change.
"""
import math
import os

from draw_emoticons import png

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")
SAMPLES = 4

BALLOON_COLOURS = {
    "blue": (92, 160, 240),
    "gray": (214, 214, 218),
    "green": (120, 204, 88),
    "orange": (250, 168, 76),
    "pink": (244, 146, 198),
    "purple": (172, 138, 230),
    "yellow": (248, 226, 104),
    "selected": (104, 142, 226),
}


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def segment_distance(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - x0 - t * dx, y - y0 - t * dy)


def render(width, height, scale, paint, samples=SAMPLES):
    """paint(x, y) -> (r, g, b, a) at a point in points; averaged over samples x samples per pixel."""
    rows = []
    step = 1.0 / (scale * samples)
    for py in range(height * scale):
        row = []
        for px in range(width * scale):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    cr, cg, cb, ca = paint(px / scale + (sx + 0.5) * step, py / scale + (sy + 0.5) * step)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            n = samples * samples
            row.append((r / a, g / a, b / a, a / n) if a > 0 else (0, 0, 0, 0))
        rows.append(row)
    return rows


# ---- balloons

BALLOON_W, BALLOON_H = 48, 32
BODY = (1.0, 1.0, 40.0, 31.0)  # left, top, right, bottom
RADIUS = 14.0


def in_tail(x, y):
    """A tail that leaves the body's lower right and curls to a point at the bottom right."""
    if y < 17 or y > 31 or x < 22 or x > 47.5:
        return False
    # Between two arcs: the outer one from the body's bottom to the tip (47, 31), the inner one
    # back up to the body's side.
    outer = (x - 22) ** 2 / 25.5 ** 2 + (y - 31) ** 2 / 14.0 ** 2 <= 1.0
    inner = (x - 47.5) ** 2 / 9.0 ** 2 + (y - 17) ** 2 / 11.5 ** 2 <= 1.0
    return outer and not inner


def in_balloon(x, y):
    return rounded_rect(x, y, *BODY, RADIUS) or in_tail(x, y)


def balloon_painter(base):
    rim = mix(base, (40, 40, 40), 0.45)
    top = mix(base, (255, 255, 255), 0.55)

    def paint(x, y):
        if not in_balloon(x, y):
            return (0, 0, 0, 0)
        # The rim: points inside whose neighbour a point away is outside.
        edge = any(not in_balloon(x + dx, y + dy) for dx, dy in ((0.9, 0), (-0.9, 0), (0, 0.9), (0, -0.9)))
        if edge:
            return rim + (1.0,)
        t = max(0.0, min(1.0, (y - BODY[1]) / (BODY[3] - BODY[1])))
        colour = mix(top, base, min(1.0, t * 1.6))
        # A soft gloss over the upper half of the body.
        if y < 13 and rounded_rect(x, y, BODY[0] + 3, BODY[1] + 1.5, BODY[2] - 3, 14, 10):
            colour = mix(colour, (255, 255, 255), 0.28 * (1 - (y - 2) / 12))
        return colour + (1.0,)

    return paint


# ---- status pictures

STATUS = 24


def disc_painter(fill, rim, mark):
    def paint(x, y):
        d = math.hypot(x - 12, y - 12)
        if d > 10:
            return (0, 0, 0, 0)
        if mark(x, y):
            return (255, 255, 255, 1.0)
        if d > 9:
            return rim + (1.0,)
        t = (y - 2) / 20
        return mix(mix(fill, (255, 255, 255), 0.35), fill, t) + (1.0,)

    return paint


def tick(x, y, width=2.6, x0=7, y0=12.5, x1=10.5, y1=16, x2=17, y2=8.5):
    return (segment_distance(x, y, x0, y0, x1, y1) <= width / 2 or
            segment_distance(x, y, x1, y1, x2, y2) <= width / 2)


def exclamation(x, y):
    return segment_distance(x, y, 12, 6.5, 12, 13) <= 1.5 or math.hypot(x - 12, y - 17) <= 1.6


def waiting(x, y):
    d = math.hypot(x - 12, y - 12)
    ink = (120, 124, 132)
    if 7.6 <= d <= 9.4:
        return ink + (1.0,)
    if d < 7.6 and (segment_distance(x, y, 12, 12, 12, 6.8) <= 0.9 or segment_distance(x, y, 12, 12, 15.6, 13.8) <= 0.9):
        return ink + (1.0,)
    if d < 7.6:
        return (255, 255, 255, 0.85)
    return (0, 0, 0, 0)


def sent(x, y):
    if tick(x, y, width=2.8, x0=5.5, y0=12.5, x1=9.8, y1=17, x2=18.5, y2=7):
        return (110, 116, 126, 1.0)
    return (0, 0, 0, 0)


# ---- arrows

def arrow_painter(height):
    ink = (112, 116, 122)
    shaft_end = height - 12

    def paint(x, y):
        in_shaft = abs(x - 12) <= 3 and 3 <= y <= shaft_end + 1
        in_head = shaft_end - 1 <= y <= height - 2 and abs(x - 12) <= (height - 2 - y) * 0.78
        if in_shaft or in_head:
            return ink + (1.0,)
        return (0, 0, 0, 0)

    return paint


def write(name, width, height, paint):
    for scale, suffix in ((1, ""), (2, "@2x")):
        with open(os.path.join(OUT, name + suffix + ".png"), "wb") as f:
            f.write(png(render(width, height, scale, paint)))


def main():
    os.makedirs(OUT, exist_ok=True)
    for colour, base in BALLOON_COLOURS.items():
        write("balloon_" + colour, BALLOON_W, BALLOON_H, balloon_painter(base))
    write("msg_waiting", STATUS, STATUS, waiting)
    write("msg_sent", STATUS, STATUS, sent)
    write("msg_confirmed", STATUS, STATUS, disc_painter((64, 170, 64), (40, 120, 40), tick))
    write("msg_send_failed", STATUS, STATUS, disc_painter((214, 48, 40), (150, 30, 26), exclamation))
    write("downarrow", 24, 40, arrow_painter(40))
    write("downarrow_long", 24, 56, arrow_painter(56))
    print("drew the transcript pictures into %s" % OUT)


if __name__ == "__main__":
    main()
