#!/usr/bin/env python3
"""Draws the backgrounds of the large room buttons into resources/: "red_button.png",
"green_button.png" and their "_pressed" variants, a rounded bar 15 x 44 points with a glossy
vertical gradient, stretched between caps of 7 points by the button.

Each picture comes at 1x and as a "@2x" variant. Standard library only; written by the emoticon
script's PNG writer. The output is committed; re-run after a change.
"""
import os

from draw_emoticons import png

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")
SAMPLES = 4
WIDTH, HEIGHT, RADIUS = 15, 44, 7.0

COLOURS = {
    "red": ((222, 72, 64), (168, 22, 18), (120, 14, 12)),
    "green": ((96, 196, 88), (34, 134, 38), (20, 92, 24)),
}


def inside(x, y, inset=0.0):
    r = RADIUS - inset
    left, right, top, bottom = inset, WIDTH - inset, inset, HEIGHT - inset
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def render(colours, pressed, scale):
    light, dark, border = colours
    if pressed:
        light, dark = mix(light, (0, 0, 0), 0.25), mix(dark, (0, 0, 0), 0.25)
    rows = []
    step = 1.0 / (scale * SAMPLES)
    for py in range(HEIGHT * scale):
        row = []
        for px in range(WIDTH * scale):
            cover, fill = 0, 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x, y = px / scale + (sx + 0.5) * step, py / scale + (sy + 0.5) * step
                    if inside(x, y):
                        cover += 1
                        if inside(x, y, 1.0):
                            fill += 1
            t = (py / scale) / HEIGHT
            # The upper half shines: a brighter band above the midline.
            body = mix(light, dark, t) if t > 0.5 else mix(mix(light, (255, 255, 255), 0.25), light, t * 2)
            total = SAMPLES * SAMPLES
            colour = mix(border, body, fill / cover) if cover else body
            row.append(colour + (cover / total,))
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, colours in COLOURS.items():
        for pressed in (False, True):
            base = name + "_button" + ("_pressed" if pressed else "")
            for scale, suffix in ((1, ""), (2, "@2x")):
                with open(os.path.join(OUT, base + suffix + ".png"), "wb") as f:
                    f.write(png(render(colours, pressed, scale)))
    print("drew the room buttons into %s" % OUT)


if __name__ == "__main__":
    main()
