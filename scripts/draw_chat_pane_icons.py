#!/usr/bin/env python3
"""Draws the chats pane's toolbar pictures into resources/: the settings button (a gear), the
attach button (a paper clip) and the voice-note button (a microphone).

Standard library only; shares the renderer and writer of draw_interface_icons.py. Every picture
also gets an "@2x" variant. The output is committed; re-run only after a change.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402
import draw_interface_icons as icons  # noqa: E402

INK = (70, 72, 80)


def tab_settings():
    # 30 points: a ring with eight square teeth around a small hub.
    c = 15
    parts = [(kit.ring(c, c, 7.5, 5), INK), (kit.disc(c, c, 2.2), INK)]
    for k in range(8):
        a = math.radians(k * 45)
        x0, y0 = c + 9 * math.cos(a), c + 9 * math.sin(a)
        x1, y1 = c + 13 * math.cos(a), c + 13 * math.sin(a)
        parts.append((kit.seg(x0, y0, x1, y1, 4.2), INK))
    return parts


def tb_attach():
    # 20 x 24 points: a paper clip standing on end, two nested loops joined at the top.
    w = 1.8
    return [(kit.seg(6, 6, 6, 18, w), INK), (kit.arc(10, 18, 4, 0, 180, w), INK),
            (kit.seg(14, 18, 14, 4, w), INK), (kit.arc(11, 4, 3, 180, 360, w), INK),
            (kit.seg(8, 4, 8, 16, w), INK), (kit.arc(10, 16, 2, 0, 180, w), INK),
            (kit.seg(12, 16, 12, 8, w), INK)]


def btn_mic():
    # 20 x 24 points: a capsule on a cradle with a short stand and foot.
    return [(kit.disc(10, 6, 4), INK), (kit.disc(10, 11, 4), INK), (kit.rect(6, 6, 14, 11), INK),
            (kit.arc(10, 11, 6.5, 0, 180, 1.8), INK), (kit.seg(10, 17.5, 10, 21, 1.8), INK),
            (kit.seg(6, 21.5, 14, 21.5, 1.8), INK)]


def main():
    os.makedirs(icons.OUT, exist_ok=True)
    icons.write("tab_settings.png", tab_settings(), 30, 30)
    icons.write("tb_attach.png", tb_attach(), 20, 24)
    icons.write("btn_mic.png", btn_mic(), 20, 24)
    print("drew 3 chats pane pictures into %s" % icons.OUT)


if __name__ == "__main__":
    main()
