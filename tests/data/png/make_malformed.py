#!/usr/bin/env python3
"""Writes the malformed PNG files under malformed/ and expected.txt, which maps each file to the
error code (the name of its TPngError value) reading it must fail with. Run from anywhere; the
output is committed and also serves as the seed corpus for fuzzing."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from splashtest.png import IEND, chunk, chunks, idat, ihdr  # noqa: E402
from splashtest.png import SIGNATURE as SIG  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "malformed")


def rgb_rows(w, h, filt=0):
    """Raw filtered data of a w x h 8-bit RGB picture, every row with filter byte filt."""
    return b"".join(bytes([filt]) + bytes((x * 40 + y * 7 + c * 90) & 0xFF for x in range(w) for c in range(3))
                    for y in range(h))


W, H = 4, 3
GOOD = SIG + ihdr(W, H) + chunk(b"sRGB", b"\x00") + idat(rgb_rows(W, H)) + IEND
PAL_GOOD = (SIG + ihdr(W, H, 8, 3) + chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x00\x80") +
            idat(b"".join(b"\x00" + bytes([x % 4 for x in range(W)]) for _ in range(H))) + IEND)

cases = {}


def case(name, data, code):
    cases[name] = (data, code)


def chunks_of(data):
    """(offset, name, length) of every chunk after the signature."""
    return [(pos, kind.decode("latin-1"), length) for pos, kind, length in chunks(data)]


case("bad_signature.png", b"\x89PNG\r\n\x1a\x0b" + GOOD[8:], "InvalidSignature")
case("not_png.png", b"GIF89a" + b"\0" * 40, "InvalidSignature")
case("empty.png", b"", "InvalidSignature")
case("bad_crc_ihdr.png", SIG + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0), crc=1234) +
     GOOD[33:], "Crc")
bad_idat_crc = bytearray(GOOD)
pos = [c for c in chunks_of(GOOD) if c[1] == "IDAT"][0][0]
bad_idat_crc[pos + 9] ^= 0x40
case("bad_crc_idat.png", bytes(bad_idat_crc), "Crc")

case("truncated_signature.png", GOOD[:5], "UnexpectedEnd")
case("truncated_after_signature.png", GOOD[:8], "UnexpectedEnd")
for src, prefix in ((GOOD, "truncated"), (PAL_GOOD, "truncated_palette")):
    for off, name, length in chunks_of(src):
        if src is PAL_GOOD and name not in ("PLTE", "tRNS"):
            continue
        case(f"{prefix}_{name}_header.png", src[:off + 6], "UnexpectedEnd")
        if length:
            case(f"{prefix}_{name}_data.png", src[:off + 8 + length // 2], "UnexpectedEnd")
        case(f"{prefix}_{name}_crc.png", src[:off + 8 + length + 2], "UnexpectedEnd")

case("zero_width.png", SIG + ihdr(0, 3) + idat(b"") + IEND, "ZeroSize")
case("zero_height.png", SIG + ihdr(3, 0) + idat(b"") + IEND, "ZeroSize")
case("huge_dimensions.png", SIG + ihdr(100000, 100000, 8, 6) + idat(b"\0") + IEND, "TooLarge")
case("width_above_2g.png", SIG + ihdr(0x80000000, 1) + idat(b"") + IEND, "DimensionTooLarge")
case("chunk_length_above_2g.png", SIG + ihdr(W, H) + struct.pack(">I", 0x80000000) + b"tEXt" + b"\0" * 16,
     "ChunkLength")
case("invalid_chunk_name.png", SIG + ihdr(W, H) + chunk(b"t?Xt", b"") + idat(rgb_rows(W, H)) + IEND, "InvalidChunkName")
case("bad_header_length.png", SIG + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0) + b"\0") + IEND,
     "HeaderLength")
case("ihdr_not_first.png", SIG + chunk(b"sRGB", b"\0") + ihdr(W, H) + idat(rgb_rows(W, H)) + IEND, "MissingHeader")
case("second_ihdr.png", SIG + ihdr(W, H) + ihdr(W, H) + idat(rgb_rows(W, H)) + IEND, "ChunkOrder")
case("invalid_bit_depth.png", SIG + ihdr(W, H, 4, 2) + idat(rgb_rows(W, H)) + IEND, "BitDepth")
case("invalid_bit_depth_palette16.png", SIG + ihdr(W, H, 16, 3) + IEND, "BitDepth")
case("invalid_colour_type.png", SIG + ihdr(W, H, 8, 5) + IEND, "ColorType")
case("invalid_compression_method.png", SIG + ihdr(W, H, compression=1) + IEND, "CompressionMethod")
case("invalid_filter_method.png", SIG + ihdr(W, H, filtering=1) + IEND, "FilterMethod")
case("invalid_interlace_method.png", SIG + ihdr(W, H, interlace=2) + IEND, "InterlaceMethod")

grey_rows = b"".join(b"\0" + bytes(W) for _ in range(H))
pal_rows = grey_rows
case("plte_in_grey.png", SIG + ihdr(W, H, 8, 0) + chunk(b"PLTE", bytes(6)) + idat(grey_rows) + IEND,
     "PaletteNotAllowed")
case("missing_plte.png", SIG + ihdr(W, H, 8, 3) + idat(pal_rows) + IEND, "PaletteRequired")
case("plte_length_not_triple.png", SIG + ihdr(W, H, 8, 3) + chunk(b"PLTE", bytes(7)) + idat(pal_rows) + IEND,
     "PaletteLength")
case("plte_empty.png", SIG + ihdr(W, H, 8, 3) + chunk(b"PLTE", b"") + idat(pal_rows) + IEND, "PaletteLength")
case("plte_too_long_for_depth.png", SIG + ihdr(8, 1, 1, 3) + chunk(b"PLTE", bytes(9)) + idat(b"\0\0") + IEND,
     "PaletteTooLong")
case("plte_after_idat.png", SIG + ihdr(W, H) + idat(rgb_rows(W, H)) + chunk(b"PLTE", bytes(6)) + IEND, "ChunkOrder")
case("trns_in_rgba.png", SIG + ihdr(W, H, 8, 6) + chunk(b"tRNS", bytes(6)) + IEND, "TrnsNotAllowed")
case("trns_bad_length_grey.png", SIG + ihdr(W, H, 8, 0) + chunk(b"tRNS", bytes(4)) + idat(grey_rows) + IEND,
     "TrnsLength")
case("trns_longer_than_palette.png", SIG + ihdr(W, H, 8, 3) + chunk(b"PLTE", bytes(6)) + chunk(b"tRNS", bytes(3)) +
     idat(pal_rows) + IEND, "TrnsTooLong")
case("trns_before_plte.png", SIG + ihdr(W, H, 8, 3) + chunk(b"tRNS", bytes(1)) + chunk(b"PLTE", bytes(6)) +
     idat(pal_rows) + IEND, "ChunkOrder")
case("unknown_critical.png", SIG + ihdr(W, H) + chunk(b"ABCD", b"x") + idat(rgb_rows(W, H)) + IEND, "UnknownCritical")

comp = zlib.compress(rgb_rows(W, H))
case("idat_interrupted.png", SIG + ihdr(W, H) + chunk(b"IDAT", comp[:10]) + chunk(b"tEXt", b"a\0b") +
     chunk(b"IDAT", comp[10:]) + IEND, "ChunkOrder")
case("idat_after_complete_image.png", SIG + ihdr(W, H) + chunk(b"IDAT", comp) + chunk(b"tEXt", b"a\0b") +
     chunk(b"IDAT", b"") + IEND, "ChunkOrder")
case("missing_iend.png", SIG + ihdr(W, H) + idat(rgb_rows(W, H)), "MissingEnd")
case("missing_idat.png", SIG + ihdr(W, H) + IEND, "MissingImageData")
case("missing_idat_at_end.png", SIG + ihdr(W, H), "MissingImageData")
# Image data in chunks that are all empty: nothing to gather into one piece.
case("idat_all_empty.png", SIG + ihdr(W, H) + chunk(b"IDAT", b"") + chunk(b"IDAT", b"") + IEND, "TooLittleData")

bad_filter = bytearray(rgb_rows(W, H))
bad_filter[1 + 3 * W] = 5
case("invalid_filter_type.png", SIG + ihdr(W, H) + idat(bytes(bad_filter)) + IEND, "FilterType")
# Interlaced 4x3 RGB: pass 1 has one pixel, so its only row is 4 bytes.
case("invalid_filter_type_interlaced.png", SIG + ihdr(W, H, interlace=1) + idat(b"\x09" + bytes(3) + bytes(100)) + IEND,
     "FilterType")
case("corrupt_zlib_block_type.png", SIG + ihdr(W, H) + chunk(b"IDAT", b"\x78\x9c\x07\x00") + IEND, "CorruptData")
case("corrupt_zlib_header.png", SIG + ihdr(W, H) + chunk(b"IDAT", b"\x78\x9d" + comp[2:]) + IEND, "CorruptData")
bad_adler = bytearray(comp)
bad_adler[-1] ^= 1
case("corrupt_zlib_checksum.png", SIG + ihdr(W, H) + chunk(b"IDAT", bytes(bad_adler)) + IEND, "CorruptData")
co = zlib.compressobj()
unended = co.compress(rgb_rows(W, H)) + co.flush(zlib.Z_SYNC_FLUSH)
case("zlib_stream_does_not_end.png", SIG + ihdr(W, H) + chunk(b"IDAT", unended) + IEND, "CorruptData")
case("too_little_image_data.png", SIG + ihdr(W, H) + idat(rgb_rows(W, H - 1)) + IEND, "TooLittleData")
case("too_little_image_data_cut_stream.png", SIG + ihdr(W, H) + chunk(b"IDAT", unended[:12]) + IEND, "TooLittleData")
case("too_much_image_data.png", SIG + ihdr(W, H) + idat(rgb_rows(W, H + 1)) + IEND, "TooMuchData")


def main():
    os.makedirs(HERE, exist_ok=True)
    for old in os.listdir(HERE):
        if old.endswith(".png"):
            os.remove(os.path.join(HERE, old))
    with open(os.path.join(HERE, "expected.txt"), "w") as table:
        table.write("# file<TAB>the TPngError value reading it must raise\n")
        for name in sorted(cases):
            data, code = cases[name]
            with open(os.path.join(HERE, name), "wb") as f:
                f.write(data)
            table.write(f"{name}\t{code}\n")


if __name__ == "__main__":
    main()
