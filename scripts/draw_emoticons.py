#!/usr/bin/env python3
"""Draws the emoticon pictures named by the emoticon tables into resources/.

Every "*.png" name in src/content/Emoticons.cpp gets a 20x20 picture and a 40x40 "@2x"
variant. Standard library only: shapes are sampled on a 4x4 grid per pixel and written as
PNG with zlib. Run from anywhere; the output is committed, so only re-run after a change.
"""
import math
import os
import re
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join(ROOT, "src", "content", "Emoticons.cpp")
OUT = os.path.join(ROOT, "resources")
SIZE = 20  # points
SAMPLES = 4

YELLOW = (250, 205, 60)
RIM = (160, 105, 20)
INK = (60, 40, 20)
WHITE = (255, 255, 255)
RED = (215, 40, 45)
PINK = (240, 125, 150)
BLUE = (80, 160, 240)
GREEN = (60, 160, 70)
GREY = (150, 155, 165)
DARK = (35, 35, 45)
BROWN = (150, 95, 40)
PURPLE = (150, 80, 200)


# Shapes: (bounding box, inside test) in point coordinates, y downwards.
def disc(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return (cx - rx, cy - ry, cx + rx, cy + ry), lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, r, w):
    return (cx - r - w, cy - r - w, cx + r + w, cy + r + w), \
        lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def rect(x0, y0, x1, y1):
    return (x0, y0, x1, y1), lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def seg(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= w / 2

    pad = w / 2
    return (min(x0, x1) - pad, min(y0, y1) - pad, max(x0, x1) + pad, max(y0, y1) + pad), inside


def arc(cx, cy, r, a0, a1, w):
    """Degrees clockwise from the x axis (y points down): 0..180 is the lower half."""
    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > w / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (a0 <= a <= a1) if a0 <= a1 else (a >= a0 or a <= a1)

    return (cx - r - w, cy - r - w, cx + r + w, cy + r + w), inside


def poly(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit

    return (min(xs), min(ys), max(xs), max(ys)), inside


def lower_half_disc(cx, cy, r):
    box, test = disc(cx, cy, r)
    return box, lambda x, y: y >= cy and test(x, y)


def heart(cx, cy, s):
    def inside(x, y):
        u, v = (x - cx) / s, -(y - cy) / s + 0.2
        return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0

    return (cx - 1.3 * s, cy - 1.3 * s, cx + 1.3 * s, cy + 1.3 * s), inside


# Face parts: lists of (shape, colour).
def face(colour=YELLOW):
    return [(disc(10, 10, 9.2), RIM), (disc(10, 10, 8.3), colour)]


def eyes():
    return [(disc(7, 7.5, 1.3), INK), (disc(13, 7.5, 1.3), INK)]


def wink_eyes():
    return [(disc(7, 7.5, 1.3), INK), (seg(11.5, 7.7, 14.5, 7.7, 1.2), INK)]


def happy_eyes():
    return [(arc(7, 8.5, 2, 200, 340, 1.2), INK), (arc(13, 8.5, 2, 200, 340, 1.2), INK)]


def line_eyes():
    return [(seg(5, 7.5, 9, 7.5, 1.3), INK), (seg(11, 7.5, 15, 7.5, 1.3), INK)]


def angry_brows():
    return [(seg(4.5, 4.5, 8.5, 6.3, 1.2), INK), (seg(15.5, 4.5, 11.5, 6.3, 1.2), INK)]


def worried_brows():
    return [(seg(4.8, 6.0, 8.5, 4.5, 1.1), INK), (seg(15.2, 6.0, 11.5, 4.5, 1.1), INK)]


def smile():
    return [(arc(10, 10, 5.5, 25, 155, 1.4), INK)]


def frown():
    return [(arc(10, 18.5, 5, 215, 325, 1.4), INK)]


def straight():
    return [(seg(6.5, 13.8, 13.5, 13.8, 1.4), INK)]


def slant():
    return [(seg(6.5, 14.8, 13.5, 12.6, 1.4), INK)]


def open_mouth():
    return [(lower_half_disc(10, 11.5, 5.2), INK), (rect(6.2, 11.5, 13.8, 12.8), WHITE)]


def teeth():
    return [(rect(5.5, 11.5, 14.5, 15.2), INK), (rect(6.3, 12.2, 13.7, 14.5), WHITE),
            (seg(6.3, 13.35, 13.7, 13.35, 0.6), INK)]


def o_mouth():
    return [(ellipse(10, 14, 2.2, 2.8), INK)]


def tongue():
    return [(ellipse(11.5, 15.3, 2, 2.2), PINK)]


def tear():
    return [(ellipse(5.8, 12, 1.1, 1.8), BLUE)]


def cheeks():
    return [(ellipse(5, 11.5, 1.8, 1.1), PINK), (ellipse(15, 11.5, 1.8, 1.1), PINK)]


def horns(colour):
    return [(poly([(3, 5), (2, 0.5), (6.5, 3)]), colour), (poly([(17, 5), (18, 0.5), (13.5, 3)]), colour)]


def glasses(colour=INK, filled=False):
    parts = []
    for cx in (6.8, 13.2):
        parts.append((disc(cx, 7.8, 2.6), colour) if filled else (ring(cx, 7.8, 2.3, 0.9), colour))
    parts.append((seg(9.1, 7.8, 10.9, 7.8, 0.8), colour))
    return parts


def hand(up):
    """A fist with the thumb up (or down)."""
    y0, y1 = (9, 17) if up else (3, 11)
    tip = 2.5 if up else 17.5
    thumb = [(seg(8, (y0 + y1) / 2, 8, tip, 3.4), RIM), (seg(8, (y0 + y1) / 2, 8, tip, 2.4), YELLOW)]
    return [(rect(5, y0 - 0.6, 15.6, y1 + 0.6), RIM), (rect(5.6, y0, 15, y1), YELLOW)] + thumb + \
        [(seg(9.5, y0 + 2, 15, y0 + 2, 0.5), RIM), (seg(9.5, y0 + 4, 15, y0 + 4, 0.5), RIM),
         (seg(9.5, y0 + 6, 15, y0 + 6, 0.5), RIM)]


def digit_segments(x, y, w, h, digit):
    on = {"4": "bcfg", "2": "abdeg"}[digit]
    t = 1.3
    spans = {
        "a": (x, y, x + w, y), "b": (x + w, y, x + w, y + h / 2), "c": (x + w, y + h / 2, x + w, y + h),
        "d": (x, y + h, x + w, y + h), "e": (x, y + h / 2, x, y + h), "f": (x, y, x, y + h / 2),
        "g": (x, y + h / 2, x + w, y + h / 2),
    }
    return [(seg(*spans[s], t), INK) for s in on]


def picture(name):
    key = re.sub(r"^em_", "", name[:-4])
    f = face()
    drawings = {
        "smile": f + eyes() + smile(),
        "laugh": f + happy_eyes() + open_mouth(),
        "rolling_laugh": f + happy_eyes() + open_mouth() + tear() + [(ellipse(14.2, 12, 1.1, 1.8), BLUE)],
        "hug": f + happy_eyes() + smile() + [(seg(0.8, 17, 5, 12.5, 1.6), RIM), (seg(19.2, 17, 15, 12.5, 1.6), RIM)],
        "crying": f + eyes() + frown() + tear(),
        "wink": f + wink_eyes() + smile(),
        "frown": f + eyes() + frown(),
        "big_smile": f + eyes() + open_mouth(),
        "grin": f + eyes() + teeth(),
        "wink_tongue": f + wink_eyes() + smile() + tongue(),
        "grinning_wink": f + wink_eyes() + teeth(),
        "tongue": f + eyes() + smile() + tongue(),
        "shouting": f + angry_brows() + eyes() + [(ellipse(10, 14, 3.5, 3.2), INK), (ellipse(10, 15.2, 2, 1.3), RED)],
        "blasphemy": f + angry_brows() + eyes() + [(rect(5.5, 12, 14.5, 15.5), DARK),
                                                   (seg(7, 14.5, 9, 13, 0.7), WHITE), (disc(11.5, 13.7, 0.8), WHITE)],
        "blushing": f + happy_eyes() + smile() + cheeks(),
        "confused": f + eyes() + [(arc(8, 15, 2, 180, 360, 1.2), INK), (arc(12, 13, 2, 0, 180, 1.2), INK)],
        "smirk": f + eyes() + [(arc(7, 9, 5.5, 40, 95, 1.4), INK), (seg(6.5, 14.4, 9.5, 14.4, 1.4), INK)],
        "straight_faced": f + eyes() + straight(),
        "cool": f + glasses(DARK, filled=True) + [(seg(3, 7, 17, 7, 0.8), DARK)] + smile(),
        "embarrassed": face((245, 160, 110)) + eyes() + slant() + cheeks(),
        "evil": horns(PURPLE) + face(PURPLE) + angry_brows() + eyes() + teeth(),
        "surprise": f + [(disc(7, 7.5, 1.7), INK), (disc(13, 7.5, 1.7), INK)] + o_mouth(),
        "grimmace": f + eyes() + [(rect(5.5, 12, 14.5, 15), INK), (rect(6.2, 12.6, 13.8, 14.4), WHITE)] +
                    [(seg(x, 12.6, x, 14.4, 0.5), INK) for x in (8, 10, 12)],
        "innocent": [(ring(10, 2.2, 4, 1.2), (240, 220, 120))] + f + happy_eyes() + smile(),
        "kiss": f + happy_eyes() + [(heart(10, 13.8, 1.8), RED)] + cheeks(),
        "lips_are_sealed": f + eyes() + [(seg(6, 13.8, 14, 13.8, 1.4), INK)] +
                           [(seg(x, 12.6, x, 15, 0.6), INK) for x in (7.5, 10, 12.5)],
        "mischievous": f + angry_brows() + eyes() + smile(),
        "money_mouth": f + eyes() + [(rect(6, 11.8, 14, 16), GREEN), (seg(10, 12.3, 10, 15.5, 0.6), WHITE),
                                     (arc(10, 14, 1.7, 200, 340, 0.6), WHITE)],
        "not_amused": f + [(rect(5.5, 6.5, 8.5, 7.2), INK), (disc(7, 8, 1), INK), (rect(11.5, 6.5, 14.5, 7.2), INK),
                           (disc(13, 8, 1), INK)] + straight(),
        "oops": f + eyes() + [(ellipse(10, 14, 1.3, 1.6), INK), (ellipse(16.3, 5, 1, 1.6), BLUE)],
        "sleeping": f + line_eyes() + [(ellipse(10, 14, 1.3, 1.6), INK), (seg(14, 1, 18, 1, 0.8), BLUE),
                                       (seg(18, 1, 14, 4.5, 0.8), BLUE), (seg(14, 4.5, 18, 4.5, 0.8), BLUE)],
        "undecided": f + eyes() + slant(),
        "heart": [(heart(10, 10, 6.5), RED)],
        "heart_broken": [(heart(10, 10, 6.5), RED), (seg(10, 3, 8.5, 7, 0.9), WHITE), (seg(8.5, 7, 11.5, 11, 0.9), WHITE),
                         (seg(11.5, 11, 10, 17, 0.9), WHITE)],
        "thumbs_up": hand(True),
        "thumbs_down": hand(False),
        "clap": [(ellipse(7.5, 10, 3.5, 6.5), RIM), (ellipse(7.5, 10, 2.8, 5.8), YELLOW), (ellipse(12.5, 10, 3.5, 6.5), RIM),
                 (ellipse(12.5, 10, 2.8, 5.8), YELLOW), (seg(10, 1, 10, 3, 0.8), INK), (seg(4, 2, 5.5, 3.5, 0.8), INK),
                 (seg(16, 2, 14.5, 3.5, 0.8), INK)],
        "cross_fingers": [(rect(5, 11, 15, 18.5), RIM), (rect(5.6, 11.6, 14.4, 18), YELLOW), (seg(8, 12, 12, 2, 2.8), RIM),
                          (seg(8, 12, 12, 2, 1.8), YELLOW), (seg(12, 12, 8, 2, 2.8), RIM), (seg(12, 12, 8, 2, 1.8), YELLOW)],
        "kiki": f + happy_eyes() + [(seg(7, 13.5, 13, 13.5, 1.2), INK)],
        "squint": f + line_eyes() + [(seg(7, 13.8, 13, 13.8, 1.2), INK)],
        "pacman": [(disc(10, 10, 8.5), YELLOW), (poly([(10, 10), (20, 4), (20, 16)]), (0, 0, 0, 0)), (disc(10, 5.5, 1.2), INK)],
        "curlylips": f + eyes() + [(arc(8.5, 13, 1.5, 0, 180, 1.1), INK), (arc(11.5, 13, 1.5, 0, 180, 1.1), INK)],
        "mad": face((240, 110, 70)) + angry_brows() + eyes() + frown(),
        "growl": f + angry_brows() + eyes() + teeth(),
        "devil": horns(RED) + face(RED) + angry_brows() + eyes() + smile(),
        "sidefrown": f + eyes() + [(arc(12, 18.5, 5, 225, 300, 1.4), INK)],
        "upset": f + worried_brows() + eyes() + frown(),
        "frazzled": f + [(seg(x, 0.5, x + d, 3.5, 0.8), INK) for x, d in ((5, 1), (8, -1), (11, 1), (14, -1))] +
                    worried_brows() + eyes() + slant(),
        "nerd": f + glasses() + teeth(),
        "sinister": f + angry_brows() + [(seg(5.5, 8, 8.5, 8, 1.2), INK), (seg(11.5, 8, 14.5, 8, 1.2), INK)] +
                    [(arc(11, 8, 5.5, 40, 110, 1.4), INK)],
        "geek": f + glasses(DARK) + open_mouth(),
        "googles": f + [(seg(1, 7.8, 19, 7.8, 1.6), DARK), (disc(6.8, 7.8, 3.2), DARK), (disc(13.2, 7.8, 3.2), DARK),
                        (disc(6.8, 7.8, 2.2), BLUE), (disc(13.2, 7.8, 2.2), BLUE)] + smile(),
        "mohawk": [(poly([(7, 3), (10, -1), (13, 3)]), RED)] + f + eyes() + smile() + [(rect(8.5, 0.5, 11.5, 3), RED)],
        "pirate": f + [(seg(2, 4, 17, 11, 0.8), DARK), (disc(7, 7.5, 1.3), INK), (ellipse(13, 7.5, 2.6, 2.2), DARK)] + smile(),
        "glasses": f + glasses() + smile(),
        "robot": [(rect(2.5, 3.5, 17.5, 18), DARK), (rect(3.2, 4.2, 16.8, 17.3), GREY), (seg(10, 3.5, 10, 0.8, 0.9), DARK),
                  (disc(10, 0.9, 0.9), RED), (rect(5.5, 7, 8.5, 10), BLUE), (rect(11.5, 7, 14.5, 10), BLUE),
                  (rect(6, 12.5, 14, 15), DARK)] + [(seg(x, 12.5, x, 15, 0.5), GREY) for x in (8, 10, 12)],
        "dorvel": [(ellipse(10, 11, 8.8, 7.8), (40, 120, 50)), (ellipse(10, 11, 8, 7), (110, 200, 90))] +
                  [(disc(6.5, 8.5, 2), WHITE), (disc(13.5, 8.5, 2), WHITE), (disc(7, 9, 1), INK), (disc(13, 9, 1), INK),
                   (arc(10, 11, 4.5, 30, 150, 1.3), INK)],
        "shark": [(rect(0, 12, 20, 20), BLUE), (poly([(4, 13), (11, 1.5), (15, 13)]), GREY),
                  (arc(10, 11, 9, 20, 160, 1), WHITE)],
        "penguin": [(ellipse(10, 11, 7, 8.8), DARK), (ellipse(10, 12.5, 4.6, 6.5), WHITE), (disc(8.2, 7, 0.9), INK),
                    (disc(11.8, 7, 0.9), INK), (poly([(8.5, 9), (11.5, 9), (10, 11)]), (245, 160, 40))],
        "42": [(rect(0.5, 2.5, 19.5, 17.5), WHITE), (rect(0.5, 2.5, 19.5, 3.2), INK), (rect(0.5, 16.8, 19.5, 17.5), INK)] +
              digit_segments(3, 5, 5, 10, "4") + digit_segments(12, 5, 5, 10, "2"),
        "beer": [(rect(4, 5, 13.5, 18), (230, 160, 30)), (ellipse(8.75, 5, 5.5, 2.5), WHITE), (ring(14.5, 11, 2.8, 1.4), GREY),
                 (seg(7, 8.5, 7, 16, 0.8), (250, 200, 90))],
        "cocktail": [(poly([(2.5, 3), (17.5, 3), (10, 11)]), (120, 200, 235)), (seg(10, 11, 10, 17, 1.2), GREY),
                     (seg(6, 17.5, 14, 17.5, 1.4), GREY), (disc(13.5, 4, 2), RED)],
        "coffee": [(ring(15.2, 11, 2.4, 2.2), DARK), (ring(15.2, 11, 2.4, 1.2), WHITE), (rect(2.8, 6.3, 14.7, 17.2), DARK),
                   (rect(3.5, 7, 14, 16.5), WHITE), (rect(3.5, 7, 14, 8.5), BROWN),
                   (seg(2, 17.5, 16, 17.5, 1.3), GREY), (arc(7, 4, 1.8, 90, 270, 0.7), GREY), (arc(11, 4, 1.8, 90, 270, 0.7), GREY)],
        "rose": [(seg(10, 9, 10, 19, 1.4), GREEN), (ellipse(13, 14, 2.5, 1.2), GREEN), (disc(10, 6.5, 5), RED),
                 (arc(10, 6.5, 2.8, 180, 90, 0.8), (150, 20, 30))],
        "wilted_rose": [(arc(14, 12, 5, 100, 260, 1.4), (120, 130, 60)), (disc(15.5, 15, 3.8), (140, 70, 60)),
                        (arc(15.5, 15, 2, 180, 90, 0.8), (90, 40, 30))],
    }
    return drawings.get(key, f + eyes() + smile())


def render(parts, scale, width=SIZE, height=SIZE):
    """Shapes in point coordinates on a width x height canvas (points), at scale pixels a point."""
    nx, ny = width * scale, height * scale
    pixels = [[(0.0, 0.0, 0.0, 0.0) for _ in range(nx)] for _ in range(ny)]
    step = 1.0 / (scale * SAMPLES)
    for (box, inside), colour in parts:
        x0 = max(0, int(math.floor(box[0] * scale)) - 1)
        y0 = max(0, int(math.floor(box[1] * scale)) - 1)
        x1 = min(nx, int(math.ceil(box[2] * scale)) + 1)
        y1 = min(ny, int(math.ceil(box[3] * scale)) + 1)
        erase = len(colour) == 4
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SAMPLES):
                    y = py / scale + (sy + 0.5) * step
                    for sx in range(SAMPLES):
                        if inside(px / scale + (sx + 0.5) * step, y):
                            hits += 1
                if hits == 0:
                    continue
                a = hits / (SAMPLES * SAMPLES)
                r, g, b, da = pixels[py][px]
                if erase:
                    pixels[py][px] = (r, g, b, da * (1 - a))
                    continue
                oa = a + da * (1 - a)
                mix = [(c * a + d * da * (1 - a)) / oa for c, d in zip(colour, (r, g, b))]
                pixels[py][px] = (mix[0], mix[1], mix[2], oa)
    return pixels


def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((round(r), round(g), round(b), round(a * 255)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_pictures(pictures, what):
    """Writes each picture of the table {name: (parts, width, height)} at 1x and as "@2x"."""
    os.makedirs(OUT, exist_ok=True)
    for name, (parts, width, height) in pictures.items():
        for scale, suffix in ((1, ""), (2, "@2x")):
            with open(os.path.join(OUT, name[:-4] + suffix + ".png"), "wb") as f:
                f.write(png(render(parts(), scale, width, height)))
    print("drew %d %s pictures into %s" % (len(pictures), what, OUT))


def main():
    with open(TABLES, encoding="utf-8") as f:
        names = sorted(set(re.findall(r'"([A-Za-z0-9_]+\.png)"', f.read())))
    if not names:
        sys.exit("no picture names found in " + TABLES)
    os.makedirs(OUT, exist_ok=True)
    for name in names:
        parts = picture(name)
        for scale, suffix in ((1, ""), (2, "@2x")):
            path = os.path.join(OUT, name[:-4] + suffix + ".png")
            with open(path, "wb") as f:
                f.write(png(render(parts, scale)))
    print("drew %d emoticon pictures into %s" % (len(names), OUT))


if __name__ == "__main__":
    main()
