#!/usr/bin/env python3
"""Draws the contact lists' pictures into resources/: the blocked mark a tile draws over a
blocked contact's status icon and the tab pictures of the buddy list, the account list and the
chat list.

Standard library only; shares the renderer and writer of draw_interface_icons.py. Every picture
also gets an "@2x" variant. The output is committed; re-run only after a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402
import draw_interface_icons as icons  # noqa: E402

RED = (200, 40, 35)
WHITE = (255, 255, 255)
GREY = (120, 124, 132)


def blocked():
    # A no-entry sign, 13 points: a red ring with a bar across, on a white disc so it reads over
    # any status icon.
    c = 6.5
    return [(kit.disc(c, c, 6.4), WHITE), (kit.ring(c, c, 4.6, 1.4), RED), (kit.seg(3.3, 9.7, 9.7, 3.3, 1.5), RED)]


def tab_buddies():
    # Two heads and shoulders, 30 points, the front one darker.
    return [(kit.disc(19, 9, 5), GREY), (kit.ellipse(19, 24, 9, 7), GREY),
            (kit.disc(11, 11, 5.5), (70, 72, 80)), (kit.ellipse(11, 27, 10, 8), (70, 72, 80))]


def tab_chats():
    # Two speech balloons, 30 points: the back one lighter, each with a tail at its lower corner.
    dark = (70, 72, 80)
    return [(kit.ellipse(18, 11, 10, 7), GREY), (kit.poly([(22, 15), (27, 21), (17, 17)]), GREY),
            (kit.ellipse(12, 17, 10, 7), dark), (kit.poly([(8, 21), (3, 27), (13, 23)]), dark)]


def tab_accounts():
    # 30 points: a card outline, the person on its left, two text lines on its right.
    return [(kit.rect(2, 6, 28, 25), (70, 72, 80)), (kit.rect(4, 8, 26, 23), WHITE),
            (kit.disc(10, 12.5, 3.2), GREY), (kit.ellipse(10, 20, 4.6, 3), GREY),
            (kit.rect(16, 12, 24, 14), (70, 72, 80)), (kit.rect(16, 17, 22, 19), GREY)]


def main():
    os.makedirs(icons.OUT, exist_ok=True)
    icons.write("blocked.png", blocked(), 13, 13)
    icons.write("tab_buddies.png", tab_buddies(), 30, 30)
    icons.write("tab_accounts.png", tab_accounts(), 30, 30)
    icons.write("tab_chats.png", tab_chats(), 30, 30)
    print("drew 4 list pictures into %s" % icons.OUT)


if __name__ == "__main__":
    main()
