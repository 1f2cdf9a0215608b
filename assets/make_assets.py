#!/usr/bin/env python3
"""Draws assets/splash.png and assets/splash.ico from geometry alone.

Standard library only, so any machine with Python 3 can rebuild the
pictures byte for byte; run as `python3 assets/make_assets.py`.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------
# Signed distance primitives (negative inside): unions, cut-outs, outlines
# and strokes all fall out of min/max and offsets, with no polygon code.


def sd_segment(x, y, ax, ay, bx, by, half):
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - half


def sd_arc(x, y, cx, cy, r, a0, a1, half):
    """Round-capped arc; angles in degrees, screen orientation (y down),
    swept from a0 up to a1."""
    px, py = x - cx, y - cy
    ang = math.degrees(math.atan2(py, px))
    rel = (ang - a0) % 360.0
    if rel <= (a1 - a0):
        return abs(math.hypot(px, py) - r) - half
    best = 1e9
    for a in (a0, a1):
        ex = cx + r * math.cos(math.radians(a))
        ey = cy + r * math.sin(math.radians(a))
        best = min(best, math.hypot(x - ex, y - ey))
    return best - half


def sd_round_rect(x, y, x0, y0, x1, y1, rad):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - rad, (y1 - y0) * 0.5 - rad
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - rad


def sd_drop(x, y, cx, cy, r, tip_h, tip_r):
    """Teardrop: a bowl of radius r at (cx, cy) tapering to a rounded tip
    tip_h above it (an uneven capsule)."""
    px, py = abs(x - cx), cy - y
    b = (r - tip_r) / tip_h
    a = math.sqrt(1.0 - b * b)
    k = -b * px + a * py
    if k < 0.0:
        return math.hypot(px, py) - r
    if k > a * tip_h:
        return math.hypot(px, py - tip_h) - tip_r
    return a * px + b * py - r


# ---------------------------------------------------------------------------
# Colour helpers


def mix(c0, c1, t):
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def hexc(s):
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


INK = hexc("0b2a4a")        # deep navy: plate and outlines
RING_TOP = hexc("1ec0dc")
RING_BOT = hexc("1a44b0")
DROP_TOP = hexc("8ef0ff")
DROP_BOT = hexc("1f8fe0")
WATER_TOP = hexc("1a78d8")
WATER_BOT = hexc("0f3f94")
SHINE = hexc("ffffff")
LETTER = hexc("ffffff")
ACCENT = hexc("3cc8f0")
PLATE_TOP = hexc("12365e")
PLATE_BOT = hexc("0b2440")

# Every colour query answers (region, colour).  The region name lets the
# renderer spot pixels whose neighbourhood is all one region: those need a
# single sample, everything else is supersampled.


class Emblem:
    """Ring broken by a drop whose tip pierces it.  Sizes are fractions of
    the ring's outer radius s, so one drawing serves every size."""

    def __init__(self, ox, oy, s, small=False):
        self.ox, self.oy, self.s = ox, oy, s
        self.small = small
        # Tiny icons need a fatter ring and wider moat to stay readable.
        self.r_out = s
        self.r_in = (0.70 if small else 0.77) * s
        self.gap = (0.11 if small else 0.08) * s
        self.drop = (ox, oy + 0.17 * s, 0.45 * s, 1.23 * s, 0.035 * s)
        # Below ~40 px radius an outline would eat the ring; drop it there.
        self.outline = 0.03 * s if s >= 40 else 0.0
        self.shine = s >= 20
        # Small sizes still need the drop parted from the ring behind it.
        self.drop_outline = self.outline or (0.9 if s >= 10 else 0.0)

    def sd_drop(self, x, y):
        cx, cy, r, h, tr = self.drop
        return sd_drop(x, y, cx, cy, r, h, tr)

    def sd_ring(self, x, y):
        d = math.hypot(x - self.ox, y - self.oy)
        ring = max(d - self.r_out, self.r_in - d)
        return max(ring, -(self.sd_drop(x, y) - self.gap))

    def sample(self, x, y):
        s = self.s
        dd = self.sd_drop(x, y)
        if dd < 0.0:
            cx, cy, r, h, tr = self.drop
            if dd > -self.drop_outline:
                return "ink", INK
            # A wave splits the drop into bright air above and water below.
            wave = cy + 0.10 * s + 0.06 * s * math.sin((x - cx) / s * 7.5 + 0.6)
            if y > wave:
                return "water", mix(WATER_TOP, WATER_BOT, (y - wave) / (0.45 * s))
            c = mix(DROP_TOP, DROP_BOT, (y - (cy - h)) / (h + 0.1 * s))
            if self.shine:
                hl = sd_arc(x, y, cx, cy, r * 0.68, 192.0, 250.0, 0.06 * s)
                if hl < 0.0:
                    return "shine", mix(c, SHINE, 0.9)
            return "drop", c
        dr = self.sd_ring(x, y)
        if dr < 0.0:
            if dr > -self.outline:
                return "ink", INK
            t = (y - (self.oy - self.r_out)) / (2.0 * self.r_out)
            return "ring", mix(RING_TOP, RING_BOT, t)
        return None, None


# ---------------------------------------------------------------------------
# A tiny geometric stroke font holding just the letters of the name.
# Units: x-height 1, baseline y = 0, y down (ascenders are negative).
# Arcs are (cx, cy, r, from, to) in screen degrees, swept increasing.

ASC = -1.40
DESC = 0.40

GLYPHS = {
    # Upper bowl runs from the waist round the left to the upper-right
    # terminal; the lower bowl from the waist round the right to the
    # lower-left terminal.
    "s": (0.60, [("arc", 0.30, -0.745, 0.255, 90.0, 335.0),
                 ("arc", 0.30, -0.255, 0.255, 270.0, 515.0)]),
    "p": (1.00, [("seg", 0.0, -1.0, 0.0, DESC),
                 ("arc", 0.5, -0.5, 0.5, 0.0, 360.0)]),
    "l": (0.00, [("seg", 0.0, ASC, 0.0, 0.0)]),
    "a": (1.00, [("seg", 1.0, -1.0, 1.0, 0.0),
                 ("arc", 0.5, -0.5, 0.5, 0.0, 360.0)]),
    "h": (0.90, [("seg", 0.0, ASC, 0.0, 0.0),
                 ("arc", 0.45, -0.55, 0.45, 180.0, 360.0),
                 ("seg", 0.90, -0.55, 0.90, 0.0)]),
}


class Word:
    """A word laid out once in pixels, answering distance queries."""

    def __init__(self, word, cx, baseline, xh, weight, spacing):
        self.half = weight * 0.5
        self.prims = []
        layout, pen = [], 0.0
        for i, ch in enumerate(word):
            adv, prims = GLYPHS[ch]
            layout.append((pen, prims))
            pen += adv + (spacing if i + 1 < len(word) else 0.0)
        x0 = cx - pen * xh * 0.5
        for off, prims in layout:
            for p in prims:
                if p[0] == "seg":
                    self.prims.append(("seg", x0 + (off + p[1]) * xh, baseline + p[2] * xh,
                                       x0 + (off + p[3]) * xh, baseline + p[4] * xh))
                else:
                    self.prims.append(("arc", x0 + (off + p[1]) * xh, baseline + p[2] * xh,
                                       p[3] * xh, p[4], p[5]))
        m = self.half + 1.0
        self.box = (x0 - m, baseline + ASC * xh - m, x0 + pen * xh + m, baseline + DESC * xh + m)

    def sd(self, x, y):
        x0, y0, x1, y1 = self.box
        # Distance to the bounding box never exceeds the true distance, so
        # it is a safe cheap answer far from the letters.
        bx = max(x0 - x, 0.0, x - x1)
        by = max(y0 - y, 0.0, y - y1)
        if bx > 0.0 or by > 0.0:
            return math.hypot(bx, by) + self.half
        d = 1e9
        for p in self.prims:
            if p[0] == "seg":
                d = min(d, sd_segment(x, y, p[1], p[2], p[3], p[4], self.half))
            else:
                d = min(d, sd_arc(x, y, p[1], p[2], p[3], p[4], p[5], self.half))
        return d


class SplashScene:
    SIZE = 301

    def __init__(self):
        self.emblem = Emblem(150.5, 129.0, 104.0)
        self.plate = (38.0, 205.0, 263.0, 281.0)
        self.plate_r = 22.0
        self.word = Word("splash", 150.5, 256.0, 26.0, 6.6, 0.40)

    def sample(self, x, y):
        x0, y0, x1, y1 = self.plate
        dp = sd_round_rect(x, y, x0, y0, x1, y1, self.plate_r)
        if dp < 0.0:
            if self.word.sd(x, y) < 0.0:
                return "letter", LETTER
            # A fine light rule inset from the edge, echoing the ring.
            if -5.5 < dp < -3.5:
                return "rule", ACCENT
            return "plate", mix(PLATE_TOP, PLATE_BOT, (y - y0) / (y1 - y0))
        return self.emblem.sample(x, y)


class IconScene:
    def __init__(self, size):
        s = size * 0.44
        # The tip rises about 0.1 s above the ring, so centre the whole mark
        # rather than the ring, or the icon sits low in its square.
        self.emblem = Emblem(size * 0.5, size * 0.5 + 0.048 * s, s, size <= 32)

    def sample(self, x, y):
        return self.emblem.sample(x, y)


# ---------------------------------------------------------------------------
# Rendering.  Colours are averaged in linear light so white strokes on navy
# do not look thin and dark at their edges.


def to_lin(c):
    return tuple((v / 255.0) ** 2.2 for v in c)


def to_srgb(c):
    return tuple(int(round(255.0 * (max(0.0, min(1.0, v)) ** (1.0 / 2.2)))) for v in c)


def render(scene, size, grid, hard_alpha):
    """Returns rows of RGBA tuples.  hard_alpha: alpha is 0 or 255, set by
    whether the pixel centre is inside, and only colour is smoothed."""
    centre = [[scene.sample(x + 0.5, y + 0.5) for x in range(size)] for y in range(size)]
    offs = [(i + 0.5) / grid for i in range(grid)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            tag, col = centre[y][x]
            uniform = True
            for ny in (y - 1, y, y + 1):
                for nx in (x - 1, x, x + 1):
                    if 0 <= ny < size and 0 <= nx < size and centre[ny][nx][0] != tag:
                        uniform = False
            if uniform:
                if tag is None:
                    row.append((0, 0, 0, 0))
                else:
                    row.append(to_srgb(to_lin(col)) + (255,))
                continue
            acc = [0.0, 0.0, 0.0]
            n = 0
            for oy in offs:
                for ox in offs:
                    t, c = scene.sample(x + ox, y + oy)
                    if t is not None:
                        lc = to_lin(c)
                        acc[0] += lc[0]
                        acc[1] += lc[1]
                        acc[2] += lc[2]
                        n += 1
            if hard_alpha:
                if tag is None:
                    row.append((0, 0, 0, 0))
                    continue
                if n == 0:
                    row.append(to_srgb(to_lin(col)) + (255,))
                    continue
                alpha = 255
            else:
                if n == 0:
                    row.append((0, 0, 0, 0))
                    continue
                alpha = int(round(255.0 * n / (grid * grid)))
            row.append(to_srgb([a / n for a in acc]) + (alpha,))
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------
# PNG writing: exactly IHDR, sRGB, one IDAT, IEND.


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(ft, cur, prev, bpp):
    out = bytearray(len(cur))
    for i in range(len(cur)):
        a = cur[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if ft == 0:
            p = 0
        elif ft == 1:
            p = a
        elif ft == 2:
            p = b
        elif ft == 3:
            p = (a + b) >> 1
        else:
            p = paeth(a, b, c)
        out[i] = (cur[i] - p) & 0xFF
    return bytes(out)


def png_bytes(rows):
    h, w = len(rows), len(rows[0])
    raw = [bytes(v for px in row for v in px) for row in rows]
    filtered = []
    prev = bytes(w * 4)
    for cur in raw:
        filtered.append([filter_row(ft, cur, prev, 4) for ft in range(5)])
        prev = cur
    # Try a few whole-image filter strategies and keep the smallest stream;
    # all are deterministic, so the output stays byte-stable.
    def heuristic(cands):
        return min(range(5), key=lambda ft: sum(v if v < 128 else 256 - v for v in cands[ft]))
    strategies = [lambda c, ft=ft: ft for ft in range(5)] + [heuristic]
    best = None
    for pick in strategies:
        data = b"".join(bytes([pick(c)]) + c[pick(c)] for c in filtered)
        comp = zlib.compress(data, 9)
        if best is None or len(comp) < len(best):
            best = comp
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"sRGB", b"\x00") + png_chunk(b"IDAT", best) +
            png_chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# ICO writing: every frame a PNG, as Windows reads them since Vista (the program needs Windows 10):
# a 32 px frame is 4 KB as a bitmap and about 1 KB as PNG.


def ico_bytes(images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for size, rows in images:
        blob = png_bytes(rows)
        dim = 0 if size >= 256 else size
        entries.append(struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def main():
    scene = SplashScene()
    rows = render(scene, scene.SIZE, 5, True)
    with open(os.path.join(HERE, "splash.png"), "wb") as f:
        f.write(png_bytes(rows))
    images = [(s, render(IconScene(s), s, 8, False)) for s in ICON_SIZES]
    with open(os.path.join(HERE, "splash.ico"), "wb") as f:
        f.write(ico_bytes(images))


if __name__ == "__main__":
    main()
