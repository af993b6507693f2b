#!/usr/bin/env python3
"""Draws the pictures of the browser and the file info screen into resources/: the back arrow of
the browser's bar (enabled and disabled; forward is the same arrow mirrored in code) and the two
transfer kinds of a file, by link and direct.

Standard library only; shares the sampling renderer and PNG writer of draw_emoticons.py. Every
picture also gets an "@2x" variant. The output is committed; re-run only after a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402
from draw_interface_icons import write  # noqa: E402

OUT = kit.OUT

GREY = (88, 92, 102)
LIGHT = (176, 180, 188)
BLUE = (60, 120, 210)
GREEN = (70, 160, 80)
WHITE = (255, 255, 255)


def back_arrow(colour):
    # A left-pointing chevron in a 24-point square.
    return [(kit.seg(15.5, 4.5, 8, 12, 3.0), colour), (kit.seg(8, 12, 15.5, 19.5, 3.0), colour)]


def link_tile():
    # Two chain links on a blue tile: the file travels as a download link.
    return [(kit.disc(24, 24, 22), BLUE),
            (kit.ring(18, 24, 7.5, 3.2), WHITE), (kit.ring(30, 24, 7.5, 3.2), WHITE),
            (kit.seg(17, 24, 31, 24, 3.2), WHITE)]


def direct_tile():
    # An arrow straight down into a tray on a green tile: the file comes from the peer itself.
    return [(kit.disc(24, 24, 22), GREEN),
            (kit.seg(24, 10, 24, 28, 4.0), WHITE),
            (kit.poly([(15, 24), (33, 24), (24, 33)]), WHITE),
            (kit.rect(13, 35, 35, 38.5), WHITE)]


def main():
    os.makedirs(OUT, exist_ok=True)
    write("back_gray.png", back_arrow(GREY), 24, 24)
    write("back_gray_disabled.png", back_arrow(LIGHT), 24, 24)
    write("link_48.png", link_tile(), 48, 48)
    write("direct_48.png", direct_tile(), 48, 48)
    print("drew 4 viewer pictures into %s" % OUT)


if __name__ == "__main__":
    main()
