#!/usr/bin/python3
"""Shows a program's splash on a private X server with a compositor, saves a screenshot, dismisses it.

    headless_run.py SHOT.png PROGRAM [ARGS...]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from splashtest import png, wine  # noqa: E402
from splashtest.session import Session  # noqa: E402


def main(shot, command):
    with Session(desktop=(58, 110, 165), compositor=True) as s:
        if wine.is_wine(command):
            # No window manager here: Wine must give the splash the keyboard focus itself.
            s.make_wine_windows_unmanaged(command[:1])
        prog = s.run(command)
        wid = s.wait_for_window("Form1", timeout=120, program=prog)
        g = s.geometry(wid)
        s.wait_until_still(g, program=prog)  # the fade-in is over
        image = s.screenshot()
        png.save_rgb(shot, image.width, image.height, image.rgb)
        s.key("Escape")
        code = prog.wait(timeout=60)
    print(f"run: the splash showed {g.width}x{g.height} at ({g.x}, {g.y}); screenshot written to {shot}")
    print(f"run: dismissed with Escape, exit code {code}")
    return code


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
