#!/usr/bin/python3
"""Shows a program's splash on a private X server with a compositor, saves a screenshot, dismisses it.

    headless_run.py SHOT.png PROGRAM [ARGS...]
"""
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session  # noqa: E402


def save_png(image, path):
    """Writes an RGB screenshot as a PNG file."""
    w, h, rgb = image.width, image.height, bytes(image.rgb)
    rows = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def main(shot, command):
    with Session(desktop=(58, 110, 165), compositor=True) as s:
        if os.path.basename(command[0]) == "wine":
            # No window manager here: Wine must give the splash the keyboard focus itself.
            s._make_wine_windows_unmanaged(command[:1])
        prog = s.run(command)
        wid = s.wait_for_window("Form1", timeout=120, program=prog)
        time.sleep(1.0)  # the fade-in takes about a tenth of a second; leave it plenty
        g = s.geometry(wid)
        save_png(s.screenshot(), shot)
        s.key("Escape")
        code = prog.wait(timeout=60)
    print(f"run: the splash showed {g.width}x{g.height} at ({g.x}, {g.y}); screenshot written to {shot}")
    print(f"run: dismissed with Escape, exit code {code}")
    return code


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
