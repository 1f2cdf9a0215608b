"""The real program, on a private X server: its window, its pixels, and what closes it.

Environment: SPLASH_E2E_PROGRAM (the splash program), SPLASH_E2E_PICTURE (the PNG it carries),
SPLASH_E2E_RUNNER / SPLASH_E2E_PROBE (Wine for the Windows build), SPLASH_E2E_COMPOSITED_ONLY.
"""
import os
import socket
import subprocess
import time
import unittest

from splashtest.fakedisplays import DescriptorDroppingRelay
from splashtest.png import read_rgba
from splashtest.session import Session
from splashtest.wine import runner_from_env
from splashtest.xvfb import SCREEN

DESKTOP = (0, 128, 128)

# Screens other than a 24-bit one with a 32-bit ARGB visual, as (depth, more Xvfb arguments):
# without Composite the server has no ARGB visual, without MIT-SHM frames go as plain images, and
# -cc 5 makes DirectColor the default visual (with TrueColor beside it).
OTHER_SCREENS = [
    (24, ["-extension", "Composite"]),
    (24, ["-extension", "Composite", "-extension", "MIT-SHM"]),
    (24, ["-extension", "Composite", "-cc", "5"]),
    (16, []),
    (16, ["-extension", "MIT-SHM"]),
    (16, ["-extension", "Composite"]),
    (16, ["-extension", "Composite", "-extension", "MIT-SHM"]),
    (15, []),
    (15, ["-extension", "Composite"]),
]


class SplashTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = os.environ["SPLASH_E2E_PROGRAM"]
        cls.runner = runner_from_env()
        cls.probe = os.environ.get("SPLASH_E2E_PROBE", "")
        cls.width, cls.height, cls.picture = read_rgba(os.environ["SPLASH_E2E_PICTURE"])
        cls.opaque = [(x, y) for y in range(cls.height) for x in range(cls.width) if cls.picture[y][x][3] == 255]
        cls.clear = [(x, y) for y in range(cls.height) for x in range(cls.width) if cls.picture[y][x][3] == 0]

    def start(self, session):
        session.require_runner(self.runner, self.probe)
        prog = session.run([self.program], runner=self.runner, name="splash")
        self.addCleanup(lambda: session.save_artifacts(self.id(), prog) if self._failed() else None)
        wid = session.wait_for_window("Form1", timeout=120, program=prog)
        # Until the fade-in is over, a few opaque pixels spread over the picture show its colours.
        g = session.geometry(wid)
        probes = self.opaque[::max(1, len(self.opaque) // 8)]
        session.settled_screenshot({(g.x + x, g.y + y): self.picture[y][x][:3] for x, y in probes})
        return prog, wid

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        return bool(result and (result.failures or result.errors))

    def expect_exit(self, prog, timeout=10):
        code = prog.wait(timeout=timeout)
        self.assertEqual(code, 0, "exit code %s; output:\n%s" % (code, prog.output()))

    def check_pixels(self, session, geometry, what):
        """The picture's colours where it is opaque and the desktop where it is transparent, each as
        exactly as the screen's depth can show it."""
        shot = session.screenshot()
        desktop = shot.shown(DESKTOP)
        wrong = []
        for (x, y) in self.opaque:
            want = shot.shown(self.picture[y][x][:3])
            got = shot.pixel(geometry.x + x, geometry.y + y)
            if got != want:
                wrong.append(("opaque", x, y, want, got))
        for (x, y) in self.clear:
            got = shot.pixel(geometry.x + x, geometry.y + y)
            if got != desktop:
                wrong.append(("transparent", x, y, desktop, got))
        self.assertFalse(wrong, "%s: %d pixels differ, first: %s" % (what, len(wrong), wrong[:5]))

    def test_window_has_the_picture_size_centred_without_a_frame(self):
        with Session(desktop=DESKTOP, compositor=True) as s:
            prog, wid = self.start(s)
            g = s.geometry(wid)
            self.assertEqual((g.width, g.height), (self.width, self.height))
            self.assertEqual((g.x, g.y), ((SCREEN[0] - self.width) // 2, (SCREEN[1] - self.height) // 2))
            self.assertTrue(g.override_redirect, "a window manager frame or decoration was asked for")
            s.key("Escape")
            self.expect_exit(prog)

    def test_composited_pixels_are_the_picture_and_the_desktop(self):
        with Session(desktop=DESKTOP, compositor=True) as s:
            prog, wid = self.start(s)
            self.check_pixels(s, s.geometry(wid), "with a compositor")
            s.key("Escape")
            self.expect_exit(prog)

    def test_showing_its_picture_loads_none_of_the_libraries_kept_for_other_work(self):
        """zlib (damaged pictures, writing one) and the text libraries (status lines) are opened
        when first needed, and Xlib and XCB are linked into the program: the splash alone maps
        none of them as shared libraries, before or after a key press."""
        if self.runner:
            self.skipTest("the Linux program's shared libraries")
        with Session(desktop=DESKTOP, compositor=True) as s:
            prog, wid = self.start(s)
            s.key("a")
            time.sleep(0.3)
            with open("/proc/%d/maps" % prog.proc.pid) as f:
                maps = f.read()
            for lib in ("libz.so", "libX11.so", "libxcb.so", "libxcb-res.so", "libxcb-randr.so", "libXau.so",
                        "libXdmcp.so", "libfontconfig.so", "libfreetype.so", "libharfbuzz.so"):
                self.assertNotIn(lib, maps)
            s.key("Escape")
            self.expect_exit(prog)

    def test_without_a_compositor_the_shape_still_cuts_the_picture_out(self):
        if self.runner:
            self.skipTest("without a compositor only the native build is checked")
        with Session(desktop=DESKTOP, compositor=False) as s:
            prog, wid = self.start(s)
            g = s.geometry(wid)
            self.check_pixels(s, g, "without a compositor")
            x, y = self.clear[0]
            s.desktop_clicks()
            s.click(g.x + x, g.y + y)
            self.assertEqual(s.wait_for_desktop_clicks(1), 1)
            self.assertTrue(s.stays_open(prog, 0.3))
            s.key("Escape")
            self.expect_exit(prog)

    def test_other_screens_show_the_picture_whole_in_their_own_colours(self):
        if self.runner:
            self.skipTest("the X server's visuals are the native build's concern")
        for depth, args in OTHER_SCREENS:
            with self.subTest(depth=depth, args=" ".join(args)), \
                    Session(desktop=DESKTOP, depth=depth, server_args=args) as s:
                prog, wid = self.start(s)
                self.check_pixels(s, s.geometry(wid), "at depth %d %s" % (depth, " ".join(args)))
                s.key("Escape")
                self.expect_exit(prog)

    def test_a_screen_without_truecolor_is_refused_naming_its_visual(self):
        if self.runner:
            self.skipTest("the X server's visuals are the native build's concern")
        message = ("splash: the display's visual (8-bit PseudoColor) cannot show the picture: "
                   "a TrueColor visual of depth 15, 16, 24 or 32 is needed\n")
        with Session(desktop=None, depth=8) as s:
            prog = s.run([self.program], name="splash")
            self.assertEqual(prog.wait(timeout=30), 1, prog.output())
            self.assertEqual(prog.output(), message)
            # A command still runs, as without a splash, and its status is passed on.
            prog = s.run([self.program, "--", "sh", "-c", "echo ran; exit 3"], name="launcher")
            self.assertEqual(prog.wait(timeout=30), 3, prog.output())
            self.assertEqual(sorted(prog.output().splitlines(True)), sorted([message, "ran\n"]))

    def test_a_relay_that_passes_no_descriptors_costs_only_the_shared_memory(self):
        if self.runner:
            self.skipTest("the X connection is the native build's concern")
        # The server offers MIT-SHM 1.2, but a memory file sent through the relay never arrives.
        with Session(desktop=DESKTOP, compositor=True) as s, DescriptorDroppingRelay(s.display) as relay:
            prog = s.run([self.program], name="splash", env={"DISPLAY": relay.display})
            self.addCleanup(lambda: s.save_artifacts(self.id(), prog) if self._failed() else None)
            wid = s.wait_for_window("Form1", timeout=60, program=prog)
            g = s.geometry(wid)
            s.settled_screenshot({(g.x + x, g.y + y): self.picture[y][x][:3] for x, y in self.opaque[::97]})
            self.check_pixels(s, g, "through the relay")
            s.key("Escape")
            self.expect_exit(prog)
            self.assertEqual(prog.output(), "")

    def test_escape_and_enter_close_it_whatever_the_modifiers(self):
        for keys in ["Escape", "Return", "shift+Return", "ctrl+Return", "KP_Enter", "shift+Escape"]:
            with self.subTest(keys=keys), Session(desktop=DESKTOP, compositor=True) as s:
                prog, _ = self.start(s)
                s.key(keys)
                self.expect_exit(prog)

    def test_other_keys_leave_it_open(self):
        with Session(desktop=DESKTOP, compositor=True) as s:
            prog, wid = self.start(s)
            for keys in ["a", "space", "F1", "Tab", "shift+a"]:
                s.key(keys)
                self.assertTrue(s.stays_open(prog, 0.2), "closed by " + keys)
            self.assertTrue(s.geometry(wid).viewable)
            s.key("Escape")
            self.expect_exit(prog)

    def test_a_click_on_the_picture_closes_it_after_the_fade_out(self):
        with Session(desktop=DESKTOP, compositor=True) as s:
            prog, wid = self.start(s)
            g = s.geometry(wid)
            x, y = min(self.opaque, key=lambda p: abs(p[0] - self.width // 2) + abs(p[1] - self.height // 2))
            started = time.monotonic()
            s.click(g.x + x, g.y + y)
            self.expect_exit(prog, timeout=10)
            self.assertLess(time.monotonic() - started, 2.0, "the program took too long to end after the click")

    def test_a_click_on_a_transparent_pixel_reaches_the_window_beneath(self):
        with Session(desktop=DESKTOP, compositor=True) as s:
            prog, wid = self.start(s)
            g = s.geometry(wid)
            s.desktop_clicks()
            # A transparent pixel well inside the window: the centre of the ring or a corner.
            x, y = min(self.clear, key=lambda p: abs(p[0] - self.width // 2) + abs(p[1] - self.height // 3))
            s.click(g.x + x, g.y + y)
            self.assertEqual(s.wait_for_desktop_clicks(1), 1, "the click did not reach the window beneath")
            self.assertTrue(s.stays_open(prog, 0.4), "a click on a transparent pixel closed the splash")
            s.key("Escape")
            self.expect_exit(prog)

    def test_without_a_display_it_says_so_in_its_own_words(self):
        if self.runner:
            self.skipTest("the Windows build needs no X display")
        number = next(n for n in range(59, 1000) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        run = subprocess.run([self.program], env=dict(os.environ, DISPLAY=":%d" % number), capture_output=True,
                             text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (1, "splash: cannot open display :%d\n" % number))

    def test_a_display_that_never_answers_is_given_up(self):
        if self.runner:
            self.skipTest("the Windows build needs no X display")
        with socket.socket() as server:
            # A display number whose TCP port is free: the server accepts and then says nothing.
            for number in range(150, 400):
                try:
                    server.bind(("127.0.0.1", 6000 + number))
                    break
                except OSError:
                    continue
            server.listen(4)
            display = "127.0.0.1:%d" % number
            run = subprocess.run([self.program], env=dict(os.environ, DISPLAY=display, SPLASH_CONNECT_TIMEOUT="0.5"),
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr),
                         (1, "splash: cannot open display %s: the server did not answer within 0.5 s\n" % display))


if __name__ == "__main__":
    unittest.main()
