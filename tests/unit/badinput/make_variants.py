#!/usr/bin/env python3
"""Writes broken copies of a PNG picture for variant builds of the program:

    make_variants.py PICTURE OUTDIR

truncated.png   cut in the middle of its first IDAT chunk
corrupted.png   one byte of its first IDAT chunk's data changed (the chunk's CRC no longer fits)
not_a_picture.png   a line of text
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from splashtest.png import chunks  # noqa: E402


def first_idat(png):
    for pos, kind, length in chunks(png):
        if kind == b"IDAT":
            return pos, length
    raise SystemExit("make_variants.py: no IDAT chunk in the picture")


def main(picture, out):
    png = open(picture, "rb").read()
    at, length = first_idat(png)
    os.makedirs(out, exist_ok=True)
    corrupted = bytearray(png)
    corrupted[at + 8 + length // 2] ^= 0x10
    variants = {
        "truncated.png": png[:at + 8 + length // 2],
        "corrupted.png": bytes(corrupted),
        "not_a_picture.png": b"This is not a picture.\n",
    }
    for name, data in variants.items():
        path = os.path.join(out, name)
        # Unchanged files keep their time stamps, so the programs embedding them are not rebuilt.
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(*sys.argv[1:])
