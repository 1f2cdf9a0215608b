#!/usr/bin/python3
"""Writes a large RGBA PNG picture for the memory benchmark of --picture:

    large_picture.py OUT.png SIDE

a SIDE x SIDE 8-bit RGBA picture of smooth gradients with graded alpha, compressed fast, written
row by row so that this script never holds its pixels whole."""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main(path, side):
    side = int(side)
    deflate = zlib.compressobj(1)
    idat = []
    for y in range(side):
        row = bytes((x * 5 + y) & 255 for x in range(4 * side))
        idat.append(deflate.compress(b"\0" + row))
    idat.append(deflate.flush())
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", b"".join(idat)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main(*sys.argv[1:])
