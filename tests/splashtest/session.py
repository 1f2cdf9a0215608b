"""One private X server with a desktop of a known colour, an optional compositor, the programs
under test and real input (XTEST, through xdotool).

    with Session(desktop=(0, 128, 128), compositor=True) as s:
        prog = s.run(["/path/to/splash"])          # or s.run([...], runner=["wine"])
        wid = s.wait_for_window("Form1", program=prog)
        g = s.geometry(wid)
        shot = s.screenshot()
        s.click(g.x + 10, g.y + 10)
        assert prog.wait(timeout=10) == 0

Everything a session starts is stopped when it ends, also when a test fails. SPLASH_E2E_ARTIFACTS
names where screenshots and logs of failed tests go."""
import os
import shutil
import subprocess
import tempfile
import time

from . import procs, wine
from .waiting import holds_for, wait_until
from .xlib import Display
from .xvfb import SCREEN, Xvfb, require

DESKTOP_TITLE = "splash-e2e-desktop"


class Program:
    def __init__(self, proc, log):
        self.proc, self.log = proc, log

    @property
    def returncode(self):
        return self.proc.returncode

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=20.0):
        """The exit code; a program still running after timeout is stopped and TimeoutError raised."""
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            procs.stop(self.proc)
            raise TimeoutError("program still running after %.0f s; output:\n%s" % (timeout, self.output()))
        procs.forget(self.proc)
        return code

    def output(self):
        return procs.read_log(self.log)


class Session:
    def __init__(self, desktop=(0, 128, 128), compositor=False, screen=SCREEN, depth=24, server_args=()):
        """depth and server_args make the X server's screen (see Xvfb)."""
        self.desktop, self.compositor, self.screen = desktop, compositor, screen
        self.server = Xvfb(screen, depth, server_args)
        self.display = None  # ":N" once started
        self.x = None  # our Display connection
        self.procs = []  # what runs on the server, the compositor first
        self.tmp = None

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
        require("Xvfb", "xdotool")
        if self.compositor:
            require("xcompmgr")
        self.tmp = tempfile.mkdtemp(prefix="splash-e2e-")
        self.display = self.server.start(os.path.join(self.tmp, "xvfb.log"))
        self.x = Display(self.display)
        if self.desktop is not None:
            self.x.create_desktop(self.screen, self.desktop, DESKTOP_TITLE)
        if self.compositor:
            proc = procs.spawn(["xcompmgr"], self.env(), os.path.join(self.tmp, "xcompmgr.log"))
            self.procs.append(proc)
            # A compositor announces itself by owning this selection once it redirects the windows.
            wait_until(lambda: self.x.selection_owner("_NET_WM_CM_S0") or proc.poll() is not None, 20,
                       "xcompmgr taking over the screen")
            if proc.poll() is not None:
                raise RuntimeError("xcompmgr ended: " + procs.read_log(os.path.join(self.tmp, "xcompmgr.log")))

    def close(self):
        # Programs first, then our own connection, and the server last: Xlib ends the whole
        # process when its server goes away under it.
        for proc in reversed(self.procs):
            procs.stop(proc)
        self.procs.clear()
        if self.x:
            self.x.close()
            self.x = None
        self.server.stop()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def env(self, **extra):
        """The environment of a program on this server (Wine's settings included)."""
        return wine.environment(dict(os.environ, DISPLAY=self.display), **extra)

    # -- programs --

    def run(self, command, runner=None, name="program", env=None):
        """Starts command (a list), after runner (a list such as ["wine"]) when given; env holds
        variables to set for it."""
        log = os.path.join(self.tmp, name + ".log")
        proc = procs.spawn(list(runner or []) + list(command), self.env(**(env or {})), log)
        self.procs.append(proc)
        return Program(proc, log)

    def discard(self, program):
        """Forgets a program that has ended, and its output, so that long runs do not pile them up."""
        if program.proc in self.procs:
            self.procs.remove(program.proc)
        procs.forget(program.proc)
        os.remove(program.log)

    def require_runner(self, runner, probe):
        """Skips unless runner can run probe (a program exiting with 42), e.g. wine and a 32-bit exe."""
        wine.require_runner(runner, probe, self.env(), self.tmp)

    def make_wine_windows_unmanaged(self, runner):
        wine.make_unmanaged(runner, self.env(), self.tmp)

    def stays_open(self, program, seconds):
        """Whether program keeps running for seconds; False as soon as it ends."""
        return holds_for(program.running, seconds)

    # -- windows --

    def find_windows(self, title):
        return self.x.windows_titled(title)

    def geometry(self, wid):
        return self.x.geometry(wid)

    def wait_for_window(self, title, timeout=30.0, program=None):
        """The id of a viewable window with exactly this title, once there is one."""

        def shown():
            for wid in self.find_windows(title):
                if self.geometry(wid).viewable:
                    return wid
            if program is not None and not program.running():
                raise AssertionError("program ended (exit %s) before showing %r; output:\n%s"
                                     % (program.returncode, title, program.output()))
            return None

        return wait_until(shown, timeout, "a viewable window titled %r" % title, interval=0.05)

    def wait_for_no_window(self, title, timeout=10.0):
        wait_until(lambda: not any(self.geometry(w).viewable for w in self.find_windows(title)), timeout,
                   "window %r gone" % title, interval=0.05)

    # -- pixels --

    def screenshot(self):
        """The whole screen as the user sees it (composited, when a compositor runs)."""
        return self.x.image(0, 0, *self.screen)

    def pixel(self, x, y):
        """One pixel of the screen; far cheaper than a screenshot."""
        return self.x.pixel(x, y)

    def settled_screenshot(self, expected, timeout=30.0):
        """A screenshot once every pixel of expected ({(x, y): (r, g, b)}) shows its colour (as the
        screen can show it), or the last one taken at timeout: a window is mapped before it is
        painted, and a fade takes its time, both far longer under emulation. The caller checks the
        pixels itself."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot()
            if all(shot.pixel(x, y) == shot.shown(rgb) for (x, y), rgb in expected.items()) or \
                    time.monotonic() > deadline:
                return shot
            time.sleep(0.1)

    def wait_for_pixel(self, at, wanted, program=None, timeout=30.0):
        """Waits until the screen pixel at (x, y) satisfies wanted(rgb); program, if given, must keep
        running meanwhile."""
        last = [None]

        def seen():
            last[0] = self.pixel(*at)
            if wanted(last[0]):
                return True
            if program is not None and not program.running():
                raise AssertionError("the program ended (exit %s) while waiting on the screen at %s:\n%s"
                                     % (program.returncode, at, program.output()))
            return False

        try:
            wait_until(seen, timeout, "the screen at %s" % (at,), interval=0.01)
        except TimeoutError:
            raise TimeoutError("the screen at %s still shows %s after %.0f s" % (at, last[0], timeout)) from None

    def wait_until_still(self, geometry, quiet=0.5, timeout=60.0, program=None):
        """Waits until the window's pixels on the screen stop changing for quiet seconds: a fade is over."""
        g = geometry
        state = {"image": None, "since": 0.0}

        def still():
            if program is not None and not program.running():
                raise AssertionError("the program ended (exit %s) before its window settled:\n%s"
                                     % (program.returncode, program.output()))
            now, image = time.monotonic(), self.x.image(g.x, g.y, g.width, g.height).rgb
            if image != state["image"]:
                state["image"], state["since"] = image, now
            return now - state["since"] >= quiet

        wait_until(still, timeout, "the window's pixels to settle", interval=0.05)

    def desktop_clicks(self):
        """How many button presses reached the desktop since the last call."""
        return self.x.button_presses()

    def wait_for_desktop_clicks(self, count, timeout=10.0):
        """The button presses that reach the desktop, once there are count of them or at timeout."""
        seen = [0]

        def enough():
            seen[0] += self.desktop_clicks()
            return seen[0] >= count

        try:
            wait_until(enough, timeout, "clicks on the desktop")
        except TimeoutError:
            pass
        return seen[0]

    # -- input, through XTEST --

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True, capture_output=True)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", str(button))

    def move_pointer(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def key(self, *keys):
        """Keys as xdotool names them: "Escape", "Return", "shift+Return", "a"."""
        self.xdotool("key", *keys)

    def focus(self, wid):
        self.xdotool("windowfocus", str(wid))

    def save_artifacts(self, name, program=None):
        """Keeps a screenshot and the program's output for a failed test."""
        folder = os.environ.get("SPLASH_E2E_ARTIFACTS")
        if not folder or not self.x:
            return
        os.makedirs(folder, exist_ok=True)
        self.screenshot().save_ppm(os.path.join(folder, name + ".ppm"))
        if program is not None:
            with open(os.path.join(folder, name + ".log"), "w") as f:
                f.write(program.output())
