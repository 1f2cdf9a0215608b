"""A private Xvfb on a display number it picks itself (-displayfd), so that parallel runs never
collide."""
import os
import select
import shutil
import subprocess
import time
import unittest

from . import procs

SCREEN = (1280, 1024)


def require(*programs):
    """Skips the test unless every program is on PATH."""
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        raise unittest.SkipTest("not installed: " + ", ".join(missing))


class Xvfb:
    """Started by start(log): display is ":N" once it accepts connections. depth is the screen's;
    args are more of Xvfb's arguments, such as ["-extension", "Composite"]."""

    def __init__(self, screen=SCREEN, depth=24, args=()):
        self.screen, self.depth, self.args = screen, depth, list(args)
        self.proc = None
        self.display = None

    def start(self, log, timeout=20.0):
        require("Xvfb")
        r, w = os.pipe()
        try:
            with open(log, "wb") as out:
                self.proc = procs.adopt(subprocess.Popen(
                    ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx%d" % (*self.screen, self.depth),
                     "-nolisten", "tcp", "-noreset", *self.args],
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=out, pass_fds=(w,),
                    start_new_session=True))
            os.close(w)
            w = -1
            # Xvfb writes its display number once it listens.
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise RuntimeError("Xvfb did not start: " + procs.read_log(log))
                if select.select([r], [], [], left)[0]:
                    chunk = os.read(r, 32)
                    if not chunk:
                        raise RuntimeError("Xvfb closed its display pipe: " + procs.read_log(log))
                    number += chunk
            self.display = ":" + number.decode().strip()
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)
        return self.display

    def stop(self):
        if self.proc:
            procs.stop(self.proc)
            self.proc = None
