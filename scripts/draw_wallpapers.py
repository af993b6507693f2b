#!/usr/bin/env python3
"""Draws the built-in chat wallpapers into resources/: for each of the thirteen pictures a full
picture "wallpaper_<name>.jpg" (1024 x 1024 pixels) and a thumbnail "wallpaper_<name>_thumbnail.jpg"
of 76 points with its "@2x" variant, all from the same drawing.

Standard library only: each picture is a function from a point of the unit square to a colour,
sampled once per pixel, and written by the baseline JPEG encoder below (4:2:0, the standard
tables of the JPEG standard's annex K). The output is committed; re-run only after a change.
Pictures render in parallel; PELLUNE_JOBS bounds the processes (6 by default).
"""
import math
import os
import random
import struct
import sys
from multiprocessing import Pool

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")
FULL = 1024
THUMB = 76
QUALITY = 82

# ---- the pictures -------------------------------------------------------------------------------


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def noise(seed):
    """Smooth value noise on a 32 x 32 lattice, wrapping, 0..1."""
    rnd = random.Random(seed)
    n = 32
    grid = [[rnd.random() for _ in range(n)] for _ in range(n)]

    def at(u, v):
        x, y = u * n, v * n
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = grid[y0 % n][x0 % n]
        b = grid[y0 % n][(x0 + 1) % n]
        c = grid[(y0 + 1) % n][x0 % n]
        d = grid[(y0 + 1) % n][(x0 + 1) % n]
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy

    return at


def scatter(seed, count, r0, r1):
    rnd = random.Random(seed)
    return [(rnd.random(), rnd.random(), r0 + (r1 - r0) * rnd.random(), rnd.random()) for _ in range(count)]


def cells(seed, count):
    """Points for a cell pattern, repeated across the edges so cells wrap."""
    rnd = random.Random(seed)
    base = [(rnd.random(), rnd.random()) for _ in range(count)]
    return [(x + dx, y + dy, i) for i, (x, y) in enumerate(base) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]


def nearest_two(points, u, v):
    best, second, which = 9.0, 9.0, 0
    for x, y, i in points:
        d = (x - u) ** 2 + (y - v) ** 2
        if d < best:
            best, second, which = d, best, i
        elif d < second:
            second = d
    return math.sqrt(best), math.sqrt(second), which


def light():
    n = noise(1)

    def f(u, v):
        dx, dy = u - 0.78, v - 0.12
        r = math.hypot(dx, dy)
        rays = 0.5 + 0.5 * math.cos(math.atan2(dy, dx) * 14)
        glow = math.exp(-r * 3.2)
        c = mix((236, 214, 170), (255, 250, 228), glow + 0.12 * rays * (1 - r))
        return mix(c, (250, 236, 200), 0.15 * n(u * 2, v * 2))

    return f


def fish():
    school = scatter(2, 26, 0.025, 0.05)

    def f(u, v):
        c = mix((40, 140, 200), (10, 50, 110), v)
        c = mix(c, (120, 200, 230), 0.25 * (0.5 + 0.5 * math.sin(u * 25 + v * 9)) * (1 - v))
        for x, y, r, t in school:
            dx, dy = (u - x) / r, (v - y) / (r * 0.55)
            if dx * dx + dy * dy <= 1:
                return mix((250, 140, 40), (255, 200, 90), 0.5 - dy * 0.5) if dx > -0.55 or t < 0.5 else (230, 120, 30)
            if -1.8 < dx < -0.9 and abs(dy) * 0.55 < (-dx - 0.9) * 0.9:
                return (235, 110, 35)
        return c

    return f


def lavender_dusk():
    n = noise(3)

    def f(u, v):
        sky = mix((90, 70, 150), (240, 170, 190), smooth(0.0, 0.7, v))
        hill = 0.72 + 0.06 * math.sin(u * 7 + 1) + 0.04 * n(u, 0.3)
        if v > hill:
            return mix((120, 80, 150), (70, 50, 110), (v - hill) * 3)
        far = 0.64 + 0.05 * math.sin(u * 4 + 2.5)
        if v > far:
            return mix(sky, (150, 110, 170), 0.6)
        return mix(sky, (255, 255, 255), 0.2 * n(u * 3, v * 6) * (1 - v))

    return f


def maple():
    leaves = scatter(4, 40, 0.04, 0.08)

    def f(u, v):
        c = mix((250, 228, 190), (235, 200, 150), v)
        for x, y, r, t in leaves:
            dx, dy = u - x, v - y
            d = math.hypot(dx, dy)
            if d > r * 1.1:
                continue
            a = math.atan2(dy, dx) + t * 6.3
            edge = r * (0.55 + 0.45 * abs(math.cos(a * 2.5)))
            if d <= edge:
                return mix((200, 50, 30), (240, 140, 40), t + 0.4 * (d / edge))
        return c

    return f


def cobbles():
    points = cells(5, 60)

    def f(u, v):
        d1, d2, i = nearest_two(points, u, v)
        gap = d2 - d1
        shade = 0.82 + 0.18 * ((i * 37) % 11) / 10
        stone = (150 * shade, 145 * shade, 140 * shade)
        if gap < 0.012:
            return (70, 66, 62)
        return mix(stone, (200, 196, 190), 0.4 * smooth(0.02, 0.09, gap) * (1 - d1 * 6))

    return f


def bamboo():
    stalks = [(0.08, 0.05), (0.27, 0.06), (0.47, 0.045), (0.66, 0.065), (0.86, 0.05)]

    def f(u, v):
        c = mix((210, 230, 190), (170, 205, 150), v)
        for x, w in stalks:
            d = abs(u - x)
            if d < w / 2:
                node = abs(((v + x * 3) * 4.5) % 1.0 - 0.5)
                base = mix((90, 150, 60), (150, 200, 90), 1 - d / (w / 2))
                return mix(base, (60, 100, 40), 0.8) if node > 0.485 else base
        return c

    return f


def dew_drop():
    drops = scatter(7, 45, 0.01, 0.045)

    def f(u, v):
        c = mix((70, 150, 80), (30, 100, 50), math.hypot(u - 0.5, v - 0.5))
        for x, y, r, _ in drops:
            d = math.hypot(u - x, v - y)
            if d < r:
                hl = math.hypot(u - x + r * 0.35, v - y + r * 0.35) / r
                return mix((200, 240, 210), mix(c, (230, 255, 235), 0.4), hl * 1.4)
        return c

    return f


def eiffel():
    def f(u, v):
        sky = mix((250, 180, 120), (90, 80, 140), smooth(0.1, 0.9, 1 - v))
        x = abs(u - 0.5)
        # The tower: legs that curve in towards the top, a platform and a mast.
        top, base = 0.12, 0.95
        if top < v < base:
            t = (v - top) / (base - top)
            half = 0.015 + 0.2 * t ** 2.2
            if x < half:
                inner = half - 0.05 * t if t > 0.55 else half * 0.3
                arch = t > 0.82 and x < 0.12 * (t - 0.82) / 0.18 + 0.02 and x < half - 0.025
                if x > inner or abs(t - 0.55) < 0.012 or abs(t - 0.3) < 0.008:
                    return (50, 40, 60)
                if not arch and ((x * 60 + t * 40) % 1.0 < 0.12 or (t * 40 - x * 60) % 1.0 < 0.12):
                    return (60, 50, 70)
        if 0.05 < v <= top and x < 0.004:
            return (50, 40, 60)
        if v >= base:
            return (60, 50, 70)
        return sky

    return f


def rocks():
    stones = scatter(9, 28, 0.06, 0.13)

    def f(u, v):
        c = (110, 100, 90)
        for x, y, r, t in stones:
            dx, dy = (u - x) / r, (v - y) / (r * (0.6 + 0.3 * t))
            d = dx * dx + dy * dy
            if d <= 1:
                base = mix((140, 130, 118), (190, 180, 165), t)
                return mix(base, (90, 82, 74), d * 0.6 - (dy * 0.3))
        return c

    return f


def wave():
    def f(u, v):
        y = v + 0.05 * math.sin(u * 9)
        band = (y * 7) % 1.0
        c = mix((30, 110, 190), (120, 200, 240), band)
        crest = 0.5 + 0.5 * math.sin(u * 9 + y * 30)
        return mix(c, (240, 250, 255), 0.35 * smooth(0.9, 1.0, band) + 0.1 * crest * (1 - v))

    return f


def temple_water():
    n = noise(11)

    def temple(u, v):
        x = abs(u - 0.5)
        for i, (y0, w) in enumerate(((0.2, 0.16), (0.3, 0.2), (0.4, 0.24))):
            if y0 - 0.03 < v < y0 and x < w - (y0 - v) * 2:
                return True
            if y0 <= v < y0 + 0.07 and x < w * 0.62:
                return True
        return 0.47 <= v < 0.5 and x < 0.26

    def f(u, v):
        if v < 0.5:
            sky = mix((250, 210, 150), (200, 120, 110), v * 2)
            return (70, 40, 40) if temple(u, v) else sky
        w = v - 0.5
        ru = u + 0.012 * math.sin(w * 160 + n(u * 4, w * 8) * 6)
        mirrored = 1.0 - v
        water = mix((200, 130, 110), (90, 60, 80), w * 2)
        return mix(water, (70, 40, 40), 0.75) if temple(ru, mirrored) else water

    return f


def spa():
    pebbles = scatter(13, 18, 0.04, 0.09)

    def f(u, v):
        c = mix((200, 235, 230), (150, 210, 210), v)
        for x, y, r, t in pebbles:
            dx, dy = (u - x) / r, (v - y) / (r * 0.7)
            d = dx * dx + dy * dy
            if d <= 1:
                return mix(mix((235, 232, 225), (120, 120, 125), t), (255, 255, 255), 0.35 * (1 - d) - dy * 0.1)
        ring = abs(math.hypot(u - 0.3, v - 0.7) % 0.09 - 0.045)
        return mix(c, (240, 255, 255), 0.3 * smooth(0.004, 0.0, ring))

    return f


def honeycomb():
    size = 0.06

    def f(u, v):
        # Axial hexagon coordinates, rounded to the nearest cell.
        q = (u * math.sqrt(3) / 3 - v / 3) / size
        r = (v * 2 / 3) / size
        x, z = q, r
        y = -x - z
        rx, ry, rz = round(x), round(y), round(z)
        dx, dy, dz = abs(rx - x), abs(ry - y), abs(rz - z)
        if dx > dy and dx > dz:
            rx = -ry - rz
        elif dy > dz:
            ry = -rx - rz
        else:
            rz = -rx - ry
        edge = max(abs(rx - x), abs(ry - y), abs(rz - z))
        tone = ((int(rx) * 7 + int(rz) * 13) % 5) / 4
        cell = mix((230, 160, 40), (250, 200, 80), tone * 0.6 + (1 - v) * 0.4)
        if edge > 0.44:
            return (160, 100, 20)
        return mix(cell, (255, 230, 150), 0.5 * smooth(0.3, 0.0, edge))

    return f


PICTURES = {
    "light": light, "fish": fish, "lavender_dusk": lavender_dusk, "maple": maple, "cobbles": cobbles,
    "bamboo": bamboo, "dew_drop": dew_drop, "eiffel": eiffel, "rocks": rocks, "wave": wave,
    "temple_water": temple_water, "spa": spa, "honeycomb": honeycomb,
}

# ---- JPEG -------------------------------------------------------------------------------------

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,
          7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
          39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17,
          22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78,
          87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66,
            99, 99, 99, 99, 99, 99] + [99] * 32
# Annex K.3 Huffman tables: code counts per length 1..16, then the values.
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], [
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA])
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], [
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
    0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
    0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
    0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA])

COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) / 2 for x in range(8)]
       for u in range(8)]


def scaled_table(table):
    s = 5000 / QUALITY if QUALITY < 50 else 200 - 2 * QUALITY
    return [max(1, min(255, (q * s + 50) // 100)) for q in table]


def codes(lengths_and_values):
    counts, values = lengths_and_values
    table, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            table[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return table


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def dct(block):
    rows = [[sum(block[y * 8 + x] * COS[u][x] for x in range(8)) for u in range(8)] for y in range(8)]
    return [sum(rows[y][u] * COS[v][y] for y in range(8)) for v in range(8) for u in range(8)]


def magnitude(value):
    bits = abs(value).bit_length()
    return bits, (value if value >= 0 else value + (1 << bits) - 1)


def encode_block(writer, block, quant, previous, dc_codes, ac_codes):
    coefficients = dct(block)
    zz = [int(round(coefficients[ZIGZAG[i]] / quant[ZIGZAG[i]])) for i in range(64)]
    diff = zz[0] - previous
    bits, value = magnitude(diff)
    writer.put(*dc_codes[bits])
    if bits:
        writer.put(value, bits)
    run = 0
    for k in range(1, 64):
        if zz[k] == 0:
            run += 1
            continue
        while run > 15:
            writer.put(*ac_codes[0xF0])
            run -= 16
        bits, value = magnitude(zz[k])
        writer.put(*ac_codes[(run << 4) | bits])
        writer.put(value, bits)
        run = 0
    if run:
        writer.put(*ac_codes[0x00])
    return zz[0]


def jpeg(pixels, width, height):
    """Baseline JPEG of a picture of width x height pixels, given as RGB rows padded to multiples
    of 16 (the decoder cuts the padding off by the sizes in the frame header)."""
    lq, cq = scaled_table(LUMA_Q), scaled_table(CHROMA_Q)
    ydc, yac, cdc, cac = codes(DC_LUMA), codes(AC_LUMA), codes(DC_CHROMA), codes(AC_CHROMA)
    Y = [[0.299 * r + 0.587 * g + 0.114 * b - 128 for r, g, b in row] for row in pixels]
    Cb = [[-0.168736 * r - 0.331264 * g + 0.5 * b for r, g, b in row] for row in pixels]
    Cr = [[0.5 * r - 0.418688 * g - 0.081312 * b for r, g, b in row] for row in pixels]
    writer = BitWriter()
    py = pcb = pcr = 0
    for my in range(0, len(pixels), 16):
        for mx in range(0, len(pixels[0]), 16):
            for by, bx in ((0, 0), (0, 8), (8, 0), (8, 8)):
                block = [Y[my + by + y][mx + bx + x] for y in range(8) for x in range(8)]
                py = encode_block(writer, block, lq, py, ydc, yac)
            for plane, which in ((Cb, 0), (Cr, 1)):
                block = [(plane[my + 2 * y][mx + 2 * x] + plane[my + 2 * y][mx + 2 * x + 1] +
                          plane[my + 2 * y + 1][mx + 2 * x] + plane[my + 2 * y + 1][mx + 2 * x + 1]) / 4
                         for y in range(8) for x in range(8)]
                if which == 0:
                    pcb = encode_block(writer, block, cq, pcb, cdc, cac)
                else:
                    pcr = encode_block(writer, block, cq, pcr, cdc, cac)
    writer.flush()

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    def huffman(kind, index, table):
        return bytes([(kind << 4) | index]) + bytes(table[0]) + bytes(table[1])

    out = b"\xFF\xD8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, b"\x00" + bytes(lq[ZIGZAG[i]] for i in range(64)) +
                   b"\x01" + bytes(cq[ZIGZAG[i]] for i in range(64)))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x22\x00\x02\x11\x01\x03\x11\x01")
    out += segment(0xC4, huffman(0, 0, DC_LUMA) + huffman(1, 0, AC_LUMA) +
                   huffman(0, 1, DC_CHROMA) + huffman(1, 1, AC_CHROMA))
    out += segment(0xDA, b"\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00")
    return out + bytes(writer.out) + b"\xFF\xD9"


# ---- output -----------------------------------------------------------------------------------


def sample(f, size):
    """The picture at `size` x `size` pixels, padded to a multiple of 16 by repeating its edge."""
    padded = (size + 15) // 16 * 16
    rows = []
    for y in range(padded):
        v = (min(y, size - 1) + 0.5) / size
        rows.append([tuple(max(0, min(255, c)) for c in f((min(x, size - 1) + 0.5) / size, v))
                     for x in range(padded)])
    return rows


def write(name, f, size):
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(jpeg(sample(f, size), size, size))


def draw(name):
    f = PICTURES[name]()
    base = "wallpaper_" + name
    write(base + "_thumbnail.jpg", f, THUMB)
    write(base + "_thumbnail@2x.jpg", f, THUMB * 2)
    write(base + ".jpg", f, FULL)
    return name


def main():
    os.makedirs(OUT, exist_ok=True)
    names = sys.argv[1:] or list(PICTURES)
    with Pool(min(len(names), int(os.environ.get("PELLUNE_JOBS", "6")))) as pool:
        for name in pool.imap_unordered(draw, names):
            print("drew wallpaper_%s" % name, flush=True)


if __name__ == "__main__":
    main()
