#!/usr/bin/env python3
"""Draws the pictures of the new-chat form and the contact details into resources/: the plates of
recipient tokens (plain and selected, stretched between 12-point caps), the pounce bell (set and
not set) and the open-chat mark of a person's handle rows.

Standard library only; shares the sampling renderer of draw_emoticons.py and the writer of draw_interface_icons.py. Every
picture also gets an "@2x" variant. The output is committed; re-run only after a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402
from draw_interface_icons import OUT, write  # noqa: E402


def pill(x0, y0, x1, y1, colour):
    r = (y1 - y0) / 2
    return [(kit.rect(x0 + r, y0, x1 - r, y1), colour), (kit.disc(x0 + r, y0 + r, r), colour),
            (kit.disc(x1 - r, y0 + r, r), colour)]


def token(rim, fill):
    # 25 x 25: the caps of 12 points each side of a one-point middle that stretches.
    return pill(0.5, 0.5, 24.5, 24.5, rim) + pill(1.5, 1.5, 23.5, 23.5, fill)


def bell(colour, filled):
    # A bell in a 40-point button: dome, rim and clapper; the unset one is drawn in outline.
    parts = [(kit.arc(20, 18, 7, 180, 360, 2.2), colour), (kit.seg(13, 18, 12, 26, 2.2), colour),
             (kit.seg(27, 18, 28, 26, 2.2), colour), (kit.seg(10.5, 26.5, 29.5, 26.5, 2.4), colour),
             (kit.disc(20, 29.5, 2.2), colour), (kit.disc(20, 10, 1.4), colour)]
    if filled:
        parts += [(kit.disc(20, 18, 6.2), colour), (kit.poly([(13.2, 18), (26.8, 18), (27.8, 26), (12.2, 26)]), colour)]
    return parts


def open_chat():
    # A small speech balloon, 16 points.
    blue = (60, 120, 210)
    return [(kit.ellipse(8, 7, 7, 5.2), blue), (kit.poly([(3.5, 10), (7, 11), (2.5, 14.5)]), blue),
            (kit.disc(5, 7, 1), (255, 255, 255)), (kit.disc(8, 7, 1), (255, 255, 255)),
            (kit.disc(11, 7, 1), (255, 255, 255))]


def main():
    os.makedirs(OUT, exist_ok=True)
    write("oval_plain.png", token((150, 170, 205), (222, 231, 248)), 25, 25)
    write("oval_selected.png", token((40, 85, 170), (70, 120, 215)), 25, 25)
    write("buddy_pounce_on.png", bell((230, 160, 20), True), 40, 40)
    write("buddy_pounce_off.png", bell((150, 150, 158), False), 40, 40)
    write("chat_open_read.png", open_chat(), 16, 16)
    print("drew 5 contact-screen pictures into %s" % OUT)


if __name__ == "__main__":
    main()
