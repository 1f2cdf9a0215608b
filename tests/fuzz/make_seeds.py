#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets. corpus/description/: the program's own form description
(app/Unit1.dfm.in) with small pictures in place of the splash, plus a few that use the other value
forms a description can hold. corpus/png/: small valid pictures of every colour type and bit
depth, plain and interlaced, with transparency and kept chunks (the malformed corpus the PNG target
also starts from holds none that read). Small seeds keep the fuzzer's inputs short and its runs
fast."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from splashtest.description import data_value, program  # noqa: E402
from splashtest.png import chunk, chunks  # noqa: E402
from splashtest.png import file as png  # noqa: E402

OUT = os.path.join(HERE, "corpus", "description")
PNG_OUT = os.path.join(HERE, "corpus", "png")
# Adam7's passes: first column and row, column and row steps.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def rgba(w, h):
    # Opaque except every third pixel, so the splash gets a shape.
    rows = b"".join(b"\x00" + b"".join(bytes((x * 60 & 255, y * 80 & 255, 128, 0 if (x + y) % 3 == 0 else 255))
                                       for x in range(w)) for y in range(h))
    return png(w, h, 8, 6, rows)


def palette(w, h):
    rows = b"".join(b"\x00" + bytes((x + y) % 4 for x in range(w)) for y in range(h))
    return png(w, h, 8, 3, rows, chunk(b"PLTE", bytes(range(0, 240, 20))) + chunk(b"tRNS", b"\x00\x80"))


def grey16_keyed(w, h):
    rows = b"".join(b"\x00" + b"".join(struct.pack(">H", (x * 4000 + y) & 0xFFFF) for x in range(w)) for y in range(h))
    return png(w, h, 16, 0, rows, chunk(b"tRNS", struct.pack(">H", 0)) + chunk(b"tEXt", b"k\0v"))


def rgb_interlaced(w, h):
    # Adam7 with 8x8: every pass is present; the passes' rows follow one another.
    raw = b""
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, h, dy):
            xs = range(x0, w, dx)
            if xs:
                raw += b"\x00" + b"".join(bytes((x * 30, y * 30, 90)) for x in xs)
    return png(w, h, 8, 2, raw, interlace=1)


def any_png(w, h, depth, ctype, extra=b"", interlace=0):
    """A picture whose samples are a simple pattern, in any format."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    limit = 1 << depth

    def row(y, xs):
        bits = "".join(format((x * 7 + y * 3 + c * 5) % limit, f"0{depth}b") for x in xs for c in range(channels))
        bits += "0" * (-len(bits) % 8)
        return b"\x00" + int(bits, 2).to_bytes(len(bits) // 8, "big") if bits else b""

    if interlace:
        raw = b"".join(row(y, range(x0, w, dx)) for x0, y0, dx, dy in ADAM7 for y in range(y0, h, dy)
                       if range(x0, w, dx))
    else:
        raw = b"".join(row(y, range(w)) for y in range(h))
    return png(w, h, depth, ctype, raw, extra, interlace)


def png_seeds():
    seeds = {}
    for ctype, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            extra = b""
            if ctype == 3:
                entries = min(1 << depth, 6)
                extra = chunk(b"PLTE", bytes(range(0, 3 * entries * 10, 10))) + chunk(b"tRNS", b"\x00\xff\x80"[:entries])
            elif ctype == 0:
                extra = chunk(b"tRNS", (1).to_bytes(2, "big"))
            elif ctype == 2:
                extra = chunk(b"tRNS", bytes(6))
            seeds[f"c{ctype}_d{depth}.png"] = any_png(5, 3, depth, ctype, extra)
            seeds[f"c{ctype}_d{depth}_adam7.png"] = any_png(9, 9, depth, ctype, extra if ctype == 3 else b"", 1)
    seeds["kept_chunks.png"] = any_png(2, 2, 8, 2, chunk(b"gAMA", (45455).to_bytes(4, "big")) + chunk(b"sRGB", b"\x00") +
                                       chunk(b"pHYs", bytes(9)) + chunk(b"tEXt", b"Title\x00splash"))
    # The image data in three IDAT chunks, the middle one empty.
    whole = any_png(4, 4, 8, 6)
    at, _, length = next(c for c in chunks(whole) if c[1] == b"IDAT")
    data = whole[at + 8:at + 8 + length]
    seeds["split_idat.png"] = (whole[:at] + chunk(b"IDAT", data[:5]) + chunk(b"IDAT", b"") + chunk(b"IDAT", data[5:]) +
                               whole[at + 12 + length:])
    return seeds


def storage_items(pictures):
    items = []
    for i, p in enumerate(pictures):
        items.append(f"      item\n        Name = 'Picture{i}'\n        PngImage.Data = {{\n{data_value(p)}}}\n      end")
    return "<\n" + "\n".join(items) + ">"


SEEDS = {
    "program_rgba.dfm": program(rgba(4, 4)),
    "program_palette.dfm": program(palette(5, 3)),
    "program_grey16.dfm": program(grey16_keyed(3, 2)),
    "program_interlaced.dfm": program(rgb_interlaced(8, 8)),
    "two_pictures.dfm": f"""object Form1: TForm1
  Caption = 'it''s'#13#10'two' + ' pictures'
  Color = $00FF8000
  Font.Style = [fsBold, fsItalic]
  Font.Color = clRed
  Position = poDesktopCenter
  OnClose = nil
  OnKeyDown = FormKeyDown
  object Store: TsePngImageStorage
    PngImages = {storage_items([palette(2, 2), grey16_keyed(2, 1)])}
    Left = -8
    Top = $10
  end
  object Splash: TseLayeredSplashForm
    OnShowAnimation = False
    PngImageStorage = Store
    PngImageIndex = 1
  end
end
""",
    "no_picture.dfm": """object Form1: TForm1
  BorderStyle = bsSingle
  Font.Style = []
  Scaled = True
  Visible = False
  object seLayeredSplashForm1: TseLayeredSplashForm
    PngImageStorage = nil
    PngImageIndex = -1
  end
  object sePngImageStorage1: TsePngImageStorage
    PngImages = <>
  end
end
""",
    "empty_form.dfm": "inherited Form1: TForm1\nend\n",
}


def main():
    os.makedirs(PNG_OUT, exist_ok=True)
    for name, data in png_seeds().items():
        with open(os.path.join(PNG_OUT, name), "wb") as f:
            f.write(data)
    os.makedirs(OUT, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(OUT, name), "w", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
