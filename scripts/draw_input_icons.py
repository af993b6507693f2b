#!/usr/bin/env python3
"""Draws the pictures of the chat window's floating input into resources/: the white cross of its
clear button ("white_x.png"), the white plus that opens the minimised input again ("white_plus.png")
and the white face of its emoticon button ("white_smiley.png").

White strokes on nothing, for the input's dark translucent panel; the buttons show them at 60 %.
Standard library only; shares the sampling renderer and PNG writer of draw_emoticons.py. Every
picture also gets an "@2x" variant. The output is committed; re-run only after a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402

WHITE = (255, 255, 255)


def white_x():
    # A ring around a cross, 18 x 18 points: it sits in the panel's 22-point corner button.
    return [(kit.ring(9, 9, 7.6, 1.6), WHITE), (kit.seg(5.8, 5.8, 12.2, 12.2, 2), WHITE),
            (kit.seg(12.2, 5.8, 5.8, 12.2, 2), WHITE)]


def white_plus():
    # 16 x 16 points, inside the 28-point square of the minimised input.
    return [(kit.seg(8, 2.5, 8, 13.5, 2.6), WHITE), (kit.seg(2.5, 8, 13.5, 8, 2.6), WHITE)]


def white_smiley():
    # 20 x 20 points: an outlined face with two eyes and a smile.
    return [(kit.ring(10, 10, 8.2, 1.6), WHITE), (kit.disc(7, 8, 1.4), WHITE), (kit.disc(13, 8, 1.4), WHITE),
            (kit.arc(10, 10.5, 4.6, 20, 160, 1.6), WHITE)]


PICTURES = {
    "white_x.png": (white_x, 18, 18),
    "white_plus.png": (white_plus, 16, 16),
    "white_smiley.png": (white_smiley, 20, 20),
}


def main():
    kit.write_pictures(PICTURES, "input")


if __name__ == "__main__":
    main()
