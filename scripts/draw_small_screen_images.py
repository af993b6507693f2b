#!/usr/bin/env python3
"""Draws the pictures of the small-screen pieces into resources/: the emoticon panel's close button
("red_x.png") and the frame its pictures sit in ("rounded_box.png", stretched with caps of 20), the
chat drawer's handle in both orientations ("drawer_handle.png", "drawer_handle_landscape.png"), its
action buttons (e-mail, camera, location, end chat: "btn_email.png", "btn_camera.png",
"btn_gps.png", "btn_trash.png"; the voice-note button's "btn_mic.png" is the chat pane's) and the
plate behind a flip button ("flip_background.png").

The drawer's buttons are white on the drawer's translucent black. Standard library only; shares the
sampling renderer and PNG writer of draw_emoticons.py. Every picture also gets an "@2x" variant.
The output is committed; re-run only after a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402

WHITE = (255, 255, 255)
RED = (205, 40, 40)
DARK_RED = (130, 20, 20)
SLATE = (70, 80, 95)
PANEL = (236, 240, 245)
RIM = (120, 130, 145)
GRIP = (200, 205, 212)
ERASE = (0, 0, 0, 0)


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return (x0, y0, x1, y1), inside


def red_x():
    # 30 x 30: a red disc with a dark rim and a white cross.
    return [(kit.disc(15, 15, 13.5), DARK_RED), (kit.disc(15, 15, 12), RED),
            (kit.seg(10, 10, 20, 20, 3), WHITE), (kit.seg(20, 10, 10, 20, 3), WHITE)]


def rounded_box():
    # 41 x 41, stretched by its middle row and column: a pale panel with a thin rim.
    return [(rounded(0.5, 0.5, 40.5, 40.5, 10), RIM), (rounded(1.5, 1.5, 39.5, 39.5, 9), PANEL)]


def handle(width, height):
    # A low tab along the bottom edge, with two grip lines; low enough to stay clear of the page
    # dots above it.
    def parts():
        mid = width / 2
        lines = [(kit.seg(mid - 10, y, mid + 10, y, 1), GRIP) for y in (height * 0.38, height * 0.7)]
        return [(rounded(0, 0, width, height + 8, 6), SLATE)] + lines
    return parts


def btn_email():
    # 30 x 30: an envelope.
    return [(kit.rect(4, 8, 26, 22), WHITE), (kit.rect(5.5, 9.5, 24.5, 20.5), ERASE),
            (kit.seg(5, 9, 15, 16.5, 1.6), WHITE), (kit.seg(25, 9, 15, 16.5, 1.6), WHITE)]


def btn_camera():
    # 30 x 30: a camera body with its lens and viewfinder bump.
    return [(rounded(3, 9, 27, 24, 3), WHITE), (kit.rect(10, 6, 18, 10), WHITE),
            (kit.disc(15, 16.5, 5.2), ERASE), (kit.disc(15, 16.5, 3.4), WHITE)]


def btn_gps():
    # 30 x 30: a map pin.
    return [(kit.disc(15, 11, 7.5), WHITE), (kit.poly([(8.4, 13.5), (21.6, 13.5), (15, 27)]), WHITE),
            (kit.disc(15, 11, 3), ERASE)]


def btn_trash():
    # 30 x 30: a bin with its lid.
    return [(kit.rect(6, 6.5, 24, 8.5), WHITE), (kit.rect(12, 4, 18, 6.5), WHITE),
            (kit.poly([(8, 10), (22, 10), (20.5, 26), (9.5, 26)]), WHITE),
            (kit.seg(12, 13, 12.5, 23, 1.4), ERASE), (kit.seg(18, 13, 17.5, 23, 1.4), ERASE),
            (kit.seg(15, 13, 15, 23, 1.4), ERASE)]


def flip_background():
    # 30 x 30: the dark plate of a bar button.
    return [(rounded(0.5, 0.5, 29.5, 29.5, 5), (40, 45, 55)), (rounded(1.5, 1.5, 28.5, 28.5, 4), (95, 105, 120))]


PICTURES = {
    "red_x.png": (red_x, 30, 30),
    "rounded_box.png": (rounded_box, 41, 41),
    "drawer_handle.png": (handle(60, 8), 60, 8),
    "drawer_handle_landscape.png": (handle(80, 7), 80, 7),
    "btn_email.png": (btn_email, 30, 30),
    "btn_camera.png": (btn_camera, 30, 30),
    "btn_gps.png": (btn_gps, 30, 30),
    "btn_trash.png": (btn_trash, 30, 30),
    "flip_background.png": (flip_background, 30, 30),
}


def main():
    kit.write_pictures(PICTURES, "small-screen")


if __name__ == "__main__":
    main()
