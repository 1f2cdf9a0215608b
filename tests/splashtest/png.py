"""PNG files as the tests make and read them: chunks written (with a wrong CRC on request) and
walked, whole files assembled, 8-bit RGBA pictures decoded, RGB screenshots saved."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, crc=None):
    """One chunk: length, type, data and its CRC (or the crc given, to make a broken one)."""
    body = kind + data
    if crc is None:
        crc = zlib.crc32(body) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + body + struct.pack(">I", crc)


def ihdr(width, height, depth=8, ctype=2, compression=0, filtering=0, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, ctype, compression, filtering, interlace))


IEND = chunk(b"IEND", b"")


def idat(raw, level=-1):
    """One IDAT chunk holding raw (filtered rows) compressed."""
    return chunk(b"IDAT", zlib.compress(raw, level))


def file(width, height, depth, ctype, raw, extra=b"", interlace=0, level=-1):
    """A whole file: the header, the extra chunks, raw (filtered rows) in one IDAT, the end."""
    return SIGNATURE + ihdr(width, height, depth, ctype, interlace=interlace) + extra + idat(raw, level) + IEND


def chunks(data):
    """(offset, type, data length) of every chunk after the signature whose header is complete."""
    out, pos = [], len(SIGNATURE)
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        out.append((pos, kind, length))
        pos += 12 + length
    return out


def save_rgb(path, width, height, rgb):
    """Writes 8-bit RGB pixels (rows top to bottom, no padding) as a PNG file."""
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as f:
        f.write(file(width, height, 8, 2, raw, level=6))


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        cur = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(cur)
        prev = cur
    return rows


def read_rgba(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGBA, non-interlaced PNG file: what the
    tests expect to see of a picture."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        raise ValueError(path + ": not a PNG file")
    compressed, width, height = b"", 0, 0
    for pos, kind, length in chunks(data):
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, ctype, interlace) != (8, 6, 0):
                raise ValueError(path + ": only 8-bit RGBA without interlacing is read here")
        elif kind == b"IDAT":
            compressed += body
    rows = _unfilter(zlib.decompress(compressed), width, height, 4)
    return width, height, [[tuple(row[x * 4:x * 4 + 4]) for x in range(width)] for row in rows]
