#!/usr/bin/env python3
"""Draws the chat-room picture "group_chat.png" (and its "@2x" variant) into resources/.

Three people, the one in front larger, in the emoticons' drawing style and with their
sampler and PNG writer. Standard library only; the output is committed, so only re-run after
a change.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_emoticons as draw  # noqa: E402

SIZE = 40  # points
BACK = (140, 160, 185)
FRONT = (70, 105, 150)


def person(cx, top, scale, colour):
    head = draw.disc(cx, top + 5.5 * scale, 5.5 * scale)
    body = draw.ellipse(cx, top + 19 * scale, 9.5 * scale, 7.5 * scale)
    return [(body, colour), (head, colour)]


def main():
    draw.SIZE = SIZE
    parts = person(11, 6, 0.85, BACK) + person(29, 6, 0.85, BACK) + person(20, 10, 1.05, FRONT)
    # Keep the picture inside its square: the bodies are cut at the bottom edge.
    parts.append((draw.rect(0, SIZE, SIZE, SIZE + 20), (0, 0, 0, 0)))
    os.makedirs(draw.OUT, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        path = os.path.join(draw.OUT, "group_chat" + suffix + ".png")
        with open(path, "wb") as f:
            f.write(draw.png(draw.render(parts, scale)))
    print("drew group_chat.png into %s" % draw.OUT)


if __name__ == "__main__":
    main()
