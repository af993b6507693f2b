#!/usr/bin/env python3
"""Writes the short interface and message sounds into resources/.

The files keep the names the sound settings use ("default_sent.caf", "pop.caf", ...) but hold
16-bit mono WAV data at 22050 Hz, which Qt Multimedia plays. Standard library only; the output
is committed, so only re-run after a change.
"""
import math
import os
import struct
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")
RATE = 22050


def tone(parts, volume=0.45):
    """parts: (frequency in Hz, seconds) pairs played one after another, each with a soft edge."""
    samples = []
    for freq, seconds in parts:
        n = int(RATE * seconds)
        fade = max(1, int(RATE * 0.008))
        for i in range(n):
            edge = min(1.0, i / fade, (n - 1 - i) / fade)
            decay = math.exp(-3.0 * i / n)
            value = math.sin(2 * math.pi * freq * i / RATE) if freq > 0 else 0.0
            samples.append(int(32767 * volume * edge * decay * value))
    return samples


SOUNDS = {
    # Message sounds of the four sound themes.
    "default_sent": [(880, 0.08), (1320, 0.10)],
    "default_received": [(660, 0.10), (990, 0.14)],
    "aim_sent": [(523, 0.07), (784, 0.09)],
    "aim_received": [(784, 0.08), (523, 0.12)],
    "msn_sent": [(698, 0.06), (932, 0.08)],
    "msn_received": [(932, 0.07), (0, 0.03), (932, 0.10)],
    "yahoo_sent": [(1047, 0.05), (1397, 0.07)],
    "yahoo_received": [(587, 0.06), (740, 0.06), (880, 0.10)],
    # Background notification choices.
    "ringer": [(1200, 0.12), (0, 0.05), (1200, 0.12), (0, 0.05), (1200, 0.12)],
    "pop": [(1500, 0.05)],
    "tritone": [(1175, 0.10), (1397, 0.10), (1760, 0.16)],
    # Interface sounds.
    "scroll_up": [(700, 0.04), (500, 0.05)],
    "scroll_down": [(500, 0.04), (700, 0.05)],
    "scroll_refresh": [(900, 0.06)],
    "mail_sent": [(400, 0.05), (800, 0.05), (1600, 0.08)],
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, parts in sorted(SOUNDS.items()):
        path = os.path.join(OUT, name + ".caf")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", s) for s in tone(parts)))


if __name__ == "__main__":
    main()
