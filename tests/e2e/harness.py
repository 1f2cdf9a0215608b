"""End-to-end harness: a private X server, a known desktop, the program under test, real input.

Standard library only (the screenshots and the desktop window go through libX11 with ctypes).

    with Session(desktop=(0, 128, 128), compositor=True) as s:
        prog = s.run(["/path/to/splash"])          # or s.run([...], runner=["wine"])
        wid = s.wait_for_window("Form1")
        g = s.geometry(wid)
        shot = s.screenshot()
        s.click(g.x + 10, g.y + 10)
        assert prog.wait(timeout=10) == 0

Everything a session starts is stopped when it ends, also when a test fails.
Environment: SPLASH_E2E_RUNNER (command put before a Windows program, e.g. "wine"),
SPLASH_E2E_PROBE (a Windows program exiting with 42, to learn whether the runner works),
SPLASH_E2E_ARTIFACTS (where screenshots and logs of failed tests go).
"""

import atexit
import ctypes
import ctypes.util
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass

SCREEN = (1280, 1024)


def require(*programs):
    """Skips the test unless every program is on PATH."""
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        raise unittest.SkipTest("not installed: " + ", ".join(missing))


def runner_from_env():
    """The command the environment puts before the program (empty for a native one)."""
    return shlex.split(os.environ.get("SPLASH_E2E_RUNNER", ""))


_live = []  # every process any session started, for the exit hook


def _stop(proc, grace=3.0):
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except (ProcessLookupError, PermissionError):
        proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            proc.kill()
        proc.wait()


@atexit.register
def _stop_leftovers():
    for proc in reversed(_live):
        _stop(proc, grace=1.0)


def _spawn(args, env, log=None):
    """Starts a process in its own process group, so stopping it stops its children too."""
    out = open(log, "wb") if log else subprocess.DEVNULL
    try:
        proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
    finally:
        if log:
            out.close()
    _live.append(proc)
    return proc


# ---- libX11 through ctypes ----

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def _xlib():
    path = ctypes.util.find_library("X11") or "libX11.so.6"
    x = ctypes.CDLL(path)
    vp, ul, c_int = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
    x.XOpenDisplay.restype = vp
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [vp]
    x.XDefaultRootWindow.restype = ul
    x.XDefaultRootWindow.argtypes = [vp]
    x.XGetImage.restype = ctypes.POINTER(_XImage)
    x.XGetImage.argtypes = [vp, ul, c_int, c_int, ctypes.c_uint, ctypes.c_uint, ul, c_int]
    x.XFree.argtypes = [vp]
    x.XCreateSimpleWindow.restype = ul
    x.XCreateSimpleWindow.argtypes = [vp, ul, c_int, c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ul, ul]
    x.XSelectInput.argtypes = [vp, ul, ctypes.c_long]
    x.XMapWindow.argtypes = [vp, ul]
    x.XStoreName.argtypes = [vp, ul, ctypes.c_char_p]
    x.XSync.argtypes = [vp, c_int]
    x.XPending.argtypes = [vp]
    x.XNextEvent.argtypes = [vp, ctypes.POINTER(_XEvent)]
    return x


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int
    viewable: bool
    override_redirect: bool

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2


class Image:
    """A screenshot: pixel(x, y) gives (r, g, b)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.rgb)


class Program:
    def __init__(self, proc, log):
        self.proc, self.log = proc, log

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=20.0):
        """The exit code; a program still running after timeout is stopped and TimeoutError raised."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            _stop(self.proc)
            raise TimeoutError("program still running after %.0f s; output:\n%s" % (timeout, self.output()))

    def output(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""


class Session:
    """One private X server with an optional compositor and a desktop of a known colour."""

    def __init__(self, desktop=(0, 128, 128), compositor=False, screen=SCREEN):
        self.desktop, self.compositor, self.screen = desktop, compositor, screen
        self.procs = []
        self.dpy = None
        self.desk = 0
        self.tmp = None
        self.display = None

    # -- lifetime --

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        require("Xvfb", "xdotool", "xwininfo")
        if self.compositor:
            require("xcompmgr")
        self.tmp = tempfile.mkdtemp(prefix="splash-e2e-")
        self._start_xvfb()
        self.x = _xlib()
        self.dpy = self.x.XOpenDisplay(self.display.encode())
        if not self.dpy:
            raise RuntimeError("can't open the private display " + self.display)
        if self.desktop is not None:
            self._paint_desktop()
        if self.compositor:
            self.procs.append(_spawn(["xcompmgr"], self.env(), os.path.join(self.tmp, "xcompmgr.log")))
            self._settle()

    def close(self):
        # Programs first, then our own connection, and the server last: Xlib ends the whole
        # process when its server goes away under it.
        for proc in reversed(self.procs[1:]):
            _stop(proc)
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None
        for proc in self.procs[:1]:
            _stop(proc)
        self.procs.clear()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display)
        env.setdefault("WINEDEBUG", "-all")
        # No Mono or Gecko install dialogs when Wine makes a prefix.
        env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
        env.update(extra)
        return env

    def _start_xvfb(self):
        r, w = os.pipe()
        try:
            w_, h_ = self.screen
            with open(os.path.join(self.tmp, "xvfb.log"), "wb") as log:
                proc = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (w_, h_), "-nolisten", "tcp", "-noreset"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log, pass_fds=(w,),
                    start_new_session=True)
            _live.append(proc)
            self.procs.append(proc)
            os.close(w)
            w = -1
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or proc.poll() is not None:
                    raise RuntimeError("Xvfb did not start: " + open(os.path.join(self.tmp, "xvfb.log")).read())
                if select.select([r], [], [], left)[0]:
                    chunk = os.read(r, 32)
                    if not chunk:
                        raise RuntimeError("Xvfb closed its display pipe")
                    number += chunk
            self.display = ":" + number.decode().strip()
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)

    def _paint_desktop(self):
        r, g, b = self.desktop
        root = self.x.XDefaultRootWindow(self.dpy)
        self.desk = self.x.XCreateSimpleWindow(self.dpy, root, 0, 0, self.screen[0], self.screen[1], 0, 0,
                                               (r << 16) | (g << 8) | b)
        self.x.XStoreName(self.dpy, self.desk, b"splash-e2e-desktop")
        self.x.XSelectInput(self.dpy, self.desk, 1 << 2)  # ButtonPressMask
        self.x.XMapWindow(self.dpy, self.desk)
        self.x.XSync(self.dpy, 0)

    def _settle(self, seconds=0.3):
        # The compositor and the server work asynchronously; give them a moment to catch up.
        time.sleep(seconds)

    # -- the program --

    def run(self, command, runner=None, name="program"):
        """Starts command (a list), after runner (a list such as ["wine"]) when given."""
        log = os.path.join(self.tmp, name + ".log")
        proc = _spawn(list(runner or []) + list(command), self.env(), log)
        self.procs.append(proc)
        return Program(proc, log)

    def require_runner(self, runner, probe):
        """Skips unless runner can run probe (a program exiting with 42), e.g. wine and a 32-bit exe."""
        if not runner:
            return
        require(runner[0])
        key = (tuple(runner), probe)
        if key not in _probed:
            # Wine under emulation makes its prefix slowly the first time; stop the whole tree on timeout.
            timeout = float(os.environ.get("SPLASH_E2E_PROBE_TIMEOUT", "300"))
            log = os.path.join(self.tmp, "probe.log")
            proc = _spawn(list(runner) + [probe], self.env(), log)
            try:
                code = proc.wait(timeout=timeout)
                output = open(log, "rb").read().decode(errors="replace")[-600:]
                _probed[key] = (code == 42, output or "exit code %d" % code)
            except subprocess.TimeoutExpired:
                _stop(proc)
                _probed[key] = (False, "no answer within %.0f s" % timeout)
        ok, output = _probed[key]
        if not ok:
            raise unittest.SkipTest("%s can't run a 32-bit Windows program here (scripts/wine-setup may fix it): %s"
                                    % (" ".join(runner), output.strip() or "no output"))
        if os.path.basename(runner[0]) == "wine" and not _wine_unmanaged.get(tuple(runner)):
            self._make_wine_windows_unmanaged(runner)
            _wine_unmanaged[tuple(runner)] = True

    def _make_wine_windows_unmanaged(self, runner):
        """Sets Wine's X11 driver option Managed=N in the prefix.

        Wine hands an activated window to the window manager, which is to give it the keyboard
        focus; these sessions have none, so keys would go nowhere. Unmanaged, a window is
        override-redirect and Wine gives it the focus itself when the program activates it."""
        log = os.path.join(self.tmp, "reg.log")
        proc = _spawn(list(runner) + ["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                      self.env(), log)
        try:
            code = proc.wait(timeout=300)
        except subprocess.TimeoutExpired:
            _stop(proc)
            code = "none within 300 s"
        if code != 0:
            raise RuntimeError("setting Wine's Managed=N failed (exit %s): %s"
                               % (code, open(log, "rb").read().decode(errors="replace")[-600:]))

    # -- windows --

    def find_windows(self, title):
        res = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(title)], env=self.env(),
                             capture_output=True, text=True)
        return [int(w) for w in res.stdout.split()]

    def wait_for_window(self, title, timeout=30.0, program=None):
        """The id of a viewable window with exactly this title, once there is one."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for wid in self.find_windows(title):
                if self.geometry(wid).viewable:
                    return wid
            if program is not None and not program.running():
                raise AssertionError("program ended (exit %s) before showing %r; output:\n%s"
                                     % (program.proc.returncode, title, program.output()))
            time.sleep(0.05)
        raise TimeoutError("no viewable window titled %r within %.0f s" % (title, timeout))

    def wait_for_no_window(self, title, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not any(self.geometry(w).viewable for w in self.find_windows(title)):
                return
            time.sleep(0.05)
        raise TimeoutError("window %r still shown after %.0f s" % (title, timeout))

    def geometry(self, wid):
        res = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env(), capture_output=True, text=True)
        if res.returncode != 0:
            return Geometry(0, 0, 0, 0, False, False)
        info = dict(re.findall(r"^\s*([A-Za-z -]+):\s*(.*)$", res.stdout, re.M))
        return Geometry(int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]), int(info["Width"]),
                        int(info["Height"]), info.get("Map State") == "IsViewable",
                        info.get("Override Redirect State") == "yes")

    # -- pixels --

    def screenshot(self):
        """The whole screen as the user sees it (composited, when a compositor runs)."""
        self.x.XSync(self.dpy, 0)
        root = self.x.XDefaultRootWindow(self.dpy)
        w, h = self.screen
        img = self.x.XGetImage(self.dpy, root, 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            raise RuntimeError("XGetImage of the root window failed")
        im = img.contents
        try:
            if im.bits_per_pixel != 32 or im.byte_order != 0:
                raise RuntimeError("unexpected screen format: %d bpp, byte order %d" % (im.bits_per_pixel,
                                                                                       im.byte_order))
            raw = ctypes.string_at(im.data, im.bytes_per_line * h)
            rgb = bytearray(w * h * 3)
            for y in range(h):
                row = raw[y * im.bytes_per_line:y * im.bytes_per_line + w * 4]
                out = y * w * 3
                rgb[out + 0:out + w * 3:3] = row[2::4]
                rgb[out + 1:out + w * 3:3] = row[1::4]
                rgb[out + 2:out + w * 3:3] = row[0::4]
            return Image(w, h, bytes(rgb))
        finally:
            self.x.XFree(im.data)
            self.x.XFree(img)

    def settled_screenshot(self, expected, timeout=30.0):
        """A screenshot once every pixel of expected ({(x, y): (r, g, b)}) shows its colour, or the
        last one taken at timeout: a window is mapped before it is painted, and a fade takes its
        time, both far longer under emulation. The caller checks the pixels itself."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot()
            if all(shot.pixel(x, y) == rgb for (x, y), rgb in expected.items()) or time.monotonic() > deadline:
                return shot
            time.sleep(0.1)

    def desktop_clicks(self):
        """How many button presses reached the desktop since the last call."""
        self.x.XSync(self.dpy, 0)
        count = 0
        ev = _XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(ev))
            count += ev.type == 4  # ButtonPress
        return count

    # -- input, through XTEST --

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True, capture_output=True)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", str(button))

    def key(self, *keys):
        """Keys as xdotool names them: "Escape", "Return", "shift+Return", "a"."""
        self.xdotool("key", *keys)

    def save_artifacts(self, name, program=None):
        """Keeps a screenshot and the program's output for a failed test."""
        folder = os.environ.get("SPLASH_E2E_ARTIFACTS")
        if not folder or not self.dpy:
            return
        os.makedirs(folder, exist_ok=True)
        self.screenshot().save_ppm(os.path.join(folder, name + ".ppm"))
        if program is not None:
            with open(os.path.join(folder, name + ".log"), "w") as f:
                f.write(program.output())


_probed = {}
_wine_unmanaged = {}
