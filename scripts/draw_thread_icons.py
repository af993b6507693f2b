#!/usr/bin/env python3
"""Draws the thread list's pictures into resources/: the blue dot beside a thread with unread
messages and the thread list's tab picture.

Standard library only; shares the renderer and writer of draw_interface_icons.py. Every picture
also gets an "@2x" variant. The output is committed; re-run only after a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402
import draw_interface_icons as icons  # noqa: E402

BLUE = (40, 100, 220)
DARK_BLUE = (25, 60, 150)
GREY = (70, 72, 80)
WHITE = (255, 255, 255)


def blue_cb():
    # 13 points: a blue disc with a darker rim.
    c = 6.5
    return [(kit.disc(c, c, 6), DARK_BLUE), (kit.disc(c, c, 4.9), BLUE)]


def tab_threads():
    # 30 points: two speech balloons, the back one lighter.
    return [(kit.ellipse(18, 11, 10, 7), (120, 124, 132)), (kit.ellipse(12, 18, 10, 7), GREY),
            (kit.seg(8, 23, 5, 28, 2), GREY), (kit.rect(7, 16, 17, 17.5), WHITE),
            (kit.rect(7, 19.5, 14, 21), WHITE)]


def main():
    os.makedirs(icons.OUT, exist_ok=True)
    icons.write("blue_cb.png", blue_cb(), 13, 13)
    icons.write("tab_threads.png", tab_threads(), 30, 30)
    print("drew 2 thread pictures into %s" % icons.OUT)


if __name__ == "__main__":
    main()
