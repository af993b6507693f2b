#!/usr/bin/env python3
"""Draws the interface kit's pictures into resources/: status icons (plain dots and a set told
apart by shape), service icons in 16, 32 and 48 points, the spinner's checkmark, the clear
button of multi-line editors and the missing contact picture.

Standard library only; shares the sampling renderer and PNG writer of draw_emoticons.py. Every
picture also gets an "@2x" variant. The output is committed; re-run only after a change.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402

OUT = kit.OUT

GREEN = (70, 175, 60)
AMBER = (235, 175, 30)
RED = (210, 60, 40)
GREY = (150, 150, 155)
DARK = (70, 70, 78)
WHITE = (255, 255, 255)
BLUE = (60, 120, 210)

# Status icons: 13 x 13 points.
S = 13.0
C = S / 2


def dot(colour):
    return [(kit.disc(C, C, 5.6), tuple(max(0, v - 60) for v in colour)), (kit.disc(C, C, 4.8), colour),
            (kit.disc(C - 1.4, C - 1.6, 1.5), tuple(min(255, v + 70) for v in colour))]


def mobile(colour):
    return [(kit.rect(3.5, 1, 9.5, 12), DARK), (kit.rect(4.5, 2.2, 8.5, 9.5), colour),
            (kit.disc(C, 10.8, 0.6), WHITE)]


def plain_status():
    return {
        "online": dot(GREEN),
        "away": dot(AMBER),
        "dnd": dot(RED),
        "invisible": [(kit.ring(C, C, 4.6, 1.4), GREY)],
        "offline": dot(GREY),
        "idle": dot(GREEN) + [(kit.seg(C, C, C, 3.2, 1.0), WHITE), (kit.seg(C, C, 9, C, 1.0), WHITE)],
        "mobile": mobile(GREEN),
    }


def shaped_status():
    # Shapes that read without colour: a dot, a triangle, a square with a bar, a ring, a cross.
    return {
        "online": [(kit.disc(C, C, 5.4), GREEN)],
        "away": [(kit.poly([(C, 0.8), (12.4, 12), (0.6, 12)]), AMBER)],
        "dnd": [(kit.rect(1.2, 1.2, 11.8, 11.8), RED), (kit.rect(3, 5.6, 10, 7.4), WHITE)],
        "invisible": [(kit.ring(C, C, 4.6, 1.6), GREY)],
        "offline": [(kit.seg(2.5, 2.5, 10.5, 10.5, 2.2), GREY), (kit.seg(10.5, 2.5, 2.5, 10.5, 2.2), GREY)],
        "idle": [(kit.ring(C, C, 4.6, 1.6), GREEN), (kit.seg(C, C, C, 3.6, 1.2), GREEN),
                 (kit.seg(C, C, 9, C, 1.2), GREEN)],
        "mobile": mobile(GREEN) + [(kit.rect(5.6, 4.2, 7.4, 7.4), WHITE)],
    }


# Service icons: a rounded tile in the service's colour with a white mark, drawn on a 48-point
# grid and scaled to each size.
SERVICES = {
    "aim": ((250, 200, 40), "runner"),
    "gtalk": ((70, 140, 230), "bubble"),
    "icq": ((90, 180, 60), "flower"),
    "jabber": ((220, 120, 40), "bulb"),
    "msn": ((40, 160, 210), "pair"),
    "msim": ((40, 80, 160), "grid"),
    "sametime": ((120, 90, 170), "clock"),
    "yahoo": ((130, 40, 160), "bang"),
    "fbim": ((60, 90, 160), "stem"),
    "zw": ((40, 150, 140), "diamond"),
    "hoxa": ((200, 70, 110), "star"),
    "ab": ((140, 120, 100), "person"),
}


def rounded_tile(k, colour):
    r = 9 * k
    inset = 2 * k
    top, bottom = inset, 48 * k - inset
    shapes = [kit.rect(inset + r, top, bottom - r, bottom), kit.rect(inset, top + r, bottom, bottom - r)]
    shapes += [kit.disc(x, y, r) for x in (inset + r, bottom - r) for y in (top + r, bottom - r)]
    return [(s, colour) for s in shapes]


def mark(kind, k):
    c = 24 * k
    w = WHITE
    if kind == "runner":
        return [(kit.disc(28 * k, 12 * k, 4 * k), w), (kit.seg(26 * k, 18 * k, 20 * k, 30 * k, 4 * k), w),
                (kit.seg(20 * k, 30 * k, 28 * k, 38 * k, 4 * k), w), (kit.seg(20 * k, 30 * k, 12 * k, 36 * k, 4 * k), w),
                (kit.seg(24 * k, 22 * k, 34 * k, 26 * k, 3.5 * k), w)]
    if kind == "bubble":
        return [(kit.ellipse(c, 21 * k, 14 * k, 10 * k), w), (kit.poly([(16 * k, 27 * k), (14 * k, 38 * k), (25 * k, 30 * k)]), w)]
    if kind == "flower":
        petals = [(c + 8 * k * dx, c + 8 * k * dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (0.7, 0.7), (-0.7, 0.7), (0.7, -0.7), (-0.7, -0.7))]
        return [(kit.disc(x, y, 4.5 * k), w) for x, y in petals] + [(kit.disc(c, c, 4 * k), (250, 80, 60))]
    if kind == "bulb":
        return [(kit.disc(c, 20 * k, 10 * k), w), (kit.rect(19 * k, 28 * k, 29 * k, 36 * k), w)]
    if kind == "pair":
        return [(kit.disc(18 * k, 16 * k, 5 * k), w), (kit.ellipse(18 * k, 32 * k, 8 * k, 7 * k), w),
                (kit.disc(31 * k, 18 * k, 4.5 * k), (220, 240, 250)), (kit.ellipse(31 * k, 32 * k, 7 * k, 6 * k), (220, 240, 250))]
    if kind == "grid":
        return [(kit.rect(x * k, y * k, (x + 9) * k, (y + 9) * k), w) for x in (12, 27) for y in (12, 27)]
    if kind == "clock":
        return [(kit.ring(c, c, 13 * k, 3.5 * k), w), (kit.seg(c, c, c, 15 * k, 3 * k), w), (kit.seg(c, c, 31 * k, c, 3 * k), w)]
    if kind == "bang":
        return [(kit.poly([(19 * k, 9 * k), (29 * k, 9 * k), (26 * k, 31 * k), (22 * k, 31 * k)]), w), (kit.disc(c, 37 * k, 3.5 * k), w)]
    if kind == "stem":
        return [(kit.rect(22 * k, 12 * k, 28 * k, 40 * k), w), (kit.rect(17 * k, 20 * k, 32 * k, 25 * k), w),
                (kit.arc(32 * k, 17 * k, 6 * k, 180, 300, 5 * k), w)]
    if kind == "diamond":
        return [(kit.poly([(c, 8 * k), (40 * k, c), (c, 40 * k), (8 * k, c)]), w)]
    if kind == "star":
        pts = []
        for i in range(10):
            a = math.radians(-90 + 36 * i)
            r = (15 if i % 2 == 0 else 6.5) * k
            pts.append((c + r * math.cos(a), c + 1.5 * k + r * math.sin(a)))
        return [(kit.poly(pts), w)]
    if kind == "person":
        return [(kit.disc(c, 17 * k, 7 * k), w), (kit.ellipse(c, 38 * k, 14 * k, 10 * k), w)]
    raise ValueError(kind)


def service_parts(colour, kind, size):
    k = size / 48.0
    return rounded_tile(k, colour) + mark(kind, k)


def service_names(name, size):
    if name == "ab":
        return "ab_%d.png" % (16 if size == 16 else 32 if size == 32 else 48)
    return {16: "%s.png", 32: "%s_32.png", 48: "big_%s.png"}[size] % name


def checkmark():
    # White on the spinner's dark panel, 37 x 37 points (the large indicator's size).
    return [(kit.seg(8, 19, 15, 27, 5), WHITE), (kit.seg(15, 27, 30, 10, 5), WHITE)]


def text_x():
    return [(kit.disc(9.5, 9.5, 9), (160, 160, 168)), (kit.seg(6, 6, 13, 13, 2), WHITE), (kit.seg(13, 6, 6, 13, 2), WHITE)]


def no_icon_dark():
    # A head and shoulders on a dark tile: the contact picture that is not there.
    k = 1.0
    return ([(kit.rect(0, 0, 48, 48), (60, 62, 70))] +
            [(kit.disc(24 * k, 19 * k, 9 * k), (150, 152, 160)), (kit.ellipse(24 * k, 46 * k, 18 * k, 14 * k), (150, 152, 160))])


def write(name, parts, width, height):
    for scale, suffix in ((1, ""), (2, "@2x")):
        path = os.path.join(OUT, name[:-4] + suffix + ".png")
        with open(path, "wb") as f:
            f.write(kit.png(kit.render(parts, scale, int(width), int(height))))


def main():
    os.makedirs(OUT, exist_ok=True)
    count = 0
    for suffix, table in (("", plain_status()), ("_cb", shaped_status())):
        for base, parts in table.items():
            write(base + suffix + ".png", parts, S, S)
            count += 1
    for name, (colour, kind) in SERVICES.items():
        for size in (16, 32, 48):
            write(service_names(name, size), service_parts(colour, kind, size), size, size)
            count += 1
    write("checkmark.png", checkmark(), 37, 37)
    write("text_x.png", text_x(), 19, 19)
    write("no_icon_dark.png", no_icon_dark(), 48, 48)
    count += 3
    print("drew %d interface pictures into %s" % (count, OUT))


if __name__ == "__main__":
    main()
