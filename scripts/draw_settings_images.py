#!/usr/bin/env python3
"""Draws the pictures of the status icon choice in the settings into resources/: "status_icons.png"
(the plain dots) and "status_icons_cb.png" (the set told apart by shape), each the icons for
available, away, busy and offline side by side, with "@2x" variants.

Standard library only; shares the status icon drawings of draw_interface_icons.py and the renderer
and PNG writer of draw_emoticons.py. The output is committed; re-run only after a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as kit  # noqa: E402
import draw_interface_icons as icons  # noqa: E402

MODES = ("online", "away", "dnd", "offline")
GAP = 4.0


def shifted(part, dx):
    (box, inside), colour = part
    return ((box[0] + dx, box[1], box[2] + dx, box[3]), lambda x, y: inside(x - dx, y)), colour


def strip(table):
    parts = []
    for i, mode in enumerate(MODES):
        parts += [shifted(part, i * (icons.S + GAP)) for part in table[mode]]
    return parts


def main():
    width = int(len(MODES) * icons.S + (len(MODES) - 1) * GAP)
    for name, table in (("status_icons", icons.plain_status()), ("status_icons_cb", icons.shaped_status())):
        for scale, suffix in ((1, ""), (2, "@2x")):
            with open(os.path.join(kit.OUT, name + suffix + ".png"), "wb") as f:
                f.write(kit.png(kit.render(strip(table), scale, width, int(icons.S))))
    print("drew the status icon choices into %s" % kit.OUT)


if __name__ == "__main__":
    main()
