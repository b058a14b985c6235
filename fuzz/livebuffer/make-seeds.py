#!/usr/bin/python3
"""Writes the seed inputs of the live buffer fuzz target into corpus/.

Input layout: loader selector (0 card, 1 plain, 2 serial, 3 USB, 4 sweep,
5 recovery), the block's sample count (uint16), then the file. The inputs in
corpus/found/ are what fuzzing added to these seeds (merged to the smallest
set that keeps its coverage, inputs under 700 bytes)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)


def header(fmt, channels, speed, averaging, words=()):
    words = list(words) + [0] * (8 - len(words))
    return struct.pack("<12i", fmt, channels, speed, averaging, *words)


def seed(name, selector, samples, body):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([selector]) + struct.pack("<H", samples) + body)


def words(values):
    return struct.pack("<%dH" % len(values), *values)


card = words([v & 0xFFFF for s in range(40) for v in (s * 3, -s * 5)])
seed("card-2ch-avg2", 0, 20, header(0, 2, 100, 2) + card)
seed("plain-3ch", 1, 10, header(2, 3, 200, 1) + words(range(30)))
serial = [(c << 12) | ((s * 37 + c * 101) & 0xFFF) for s in range(120) for c in range(3)]
seed("serial-3ch-avg4", 2, 30, header(1, 3, 200, 4, [5, 7, 9]) + words(serial))
lost = bytearray(words(serial))
del lost[(5 * 3 + 1) * 2]
del lost[100:102]
seed("serial-3ch-lost-bytes", 2, 30, header(1, 3, 200, 4, [5, 7, 9]) + bytes(lost))
seed("serial-1ch", 2, 25, header(1, 1, 200, 1, [3]) + words(range(0, 50000, 1000)))
usb = [v for s in range(60) for v in (100 + s, 200 + s, 65000 - s, 0xE000 | s)]
seed("usb-marker", 3, 0, header(4, 65540, 1000, 2, [2, 0, 2, 2]) + words(usb))
seed("usb-no-marker", 3, 12, header(4, 4, 100, 1, [1, 1, 1, 1]) + words(range(64)))
seed("sweep", 4, 20, bytes([103]) + words(range(100)))
rec = header(0, 2, 500, 2) + words([1] * 1200)
seed("recovery-card", 5, 0, rec)
seed("recovery-usb", 5, 0, header(4, 65538, 500, 1, [1, 1]) + words(range(900)))
seed("damaged-short", 1, 5, header(2, 3, 200, 1)[:30])
seed("damaged-channels", 2, 5, header(1, -7, 0, 0) + words(range(20)))
