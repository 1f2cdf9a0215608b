#!/usr/bin/env python3
"""Writes the pictures that variant builds of the program embed:

    make_variants.py PICTURE OUTDIR [NAME...]    all of them, or only the NAMEs given

Broken copies of PICTURE, which the PNG reader refuses:
  truncated.png       cut in the middle of its first IDAT chunk
  corrupted.png       one byte of its first IDAT chunk's data changed (the chunk's CRC no longer fits)
  not_a_picture.png   a line of text
  empty.png           0 bytes
  absurd_header.png   PICTURE with an IHDR that says 0 pixels wide (its CRC right)
Valid pictures no window can show:
  transparent.png     PICTURE's size, every pixel's alpha 0
  wide_32767x20.png, wide_40000x50.png, wide_70000x1.png, tall_20x40000.png   opaque, sides too long
And for the benchmark (not written unless named):
  noise_10mb.png      10 MB of incompressible RGB pixels
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from splashtest import png  # noqa: E402


def first(data, name):
    for pos, kind, length in png.chunks(data):
        if kind == name:
            return pos, length
    raise SystemExit("make_variants.py: no %s chunk in the picture" % name.decode())


def uniform(width, height, pixel):
    """An 8-bit RGBA picture whose every pixel is pixel (4 bytes)."""
    return png.file(width, height, 8, 6, (b"\0" + pixel * width) * height, level=6)


def noise(size):
    side = int((size / 3) ** 0.5) + 1
    raw = b"".join(b"\0" + os.urandom(3 * side) for _ in range(side))
    return png.file(side, side, 8, 2, raw, level=1)


def variants(picture):
    at, length = first(picture, b"IDAT")
    corrupted = bytearray(picture)
    corrupted[at + 8 + length // 2] ^= 0x10
    header, _ = first(picture, b"IHDR")
    width, height = struct.unpack(">II", picture[header + 8:header + 16])
    absurd = png.chunk(b"IHDR", struct.pack(">I", 0) + picture[header + 12:header + 21])
    opaque = bytes([200, 60, 30, 255])
    return {
        "truncated.png": lambda: picture[:at + 8 + length // 2],
        "corrupted.png": lambda: bytes(corrupted),
        "not_a_picture.png": lambda: b"This is not a picture.\n",
        "empty.png": lambda: b"",
        "absurd_header.png": lambda: picture[:header] + absurd + picture[header + 25:],
        "transparent.png": lambda: uniform(width, height, bytes(4)),
        "wide_32767x20.png": lambda: uniform(32767, 20, opaque),
        "wide_40000x50.png": lambda: uniform(40000, 50, opaque),
        "wide_70000x1.png": lambda: uniform(70000, 1, opaque),
        "tall_20x40000.png": lambda: uniform(20, 40000, opaque),
    }


def main(source, out, *names):
    makers = variants(open(source, "rb").read())
    if "noise_10mb.png" in names:
        makers["noise_10mb.png"] = lambda: noise(10 << 20)
    os.makedirs(out, exist_ok=True)
    for name in names or makers:
        if name not in makers:
            raise SystemExit("make_variants.py: no variant %s" % name)
        data = makers[name]()
        path = os.path.join(out, name)
        # Unchanged files keep their time stamps, so the programs embedding them are not rebuilt.
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(*sys.argv[1:])
