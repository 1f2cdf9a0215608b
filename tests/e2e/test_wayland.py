"""The splash in front of native Wayland programs, on real headless compositors with XWayland: the
command's socket relayed to the compositor, and the first buffer of its toplevel closing the splash.

Environment: SPLASH_E2E_PROGRAM (the splash), SPLASH_E2E_WAYLAND_CLIENT (wayland_client/wayland_client.c),
SPLASH_E2E_COMPOSITORS (which of weston, sway, mutter; all by default), SPLASH_E2E_ARTIFACTS."""
import glob
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

from splashtest import procs
from splashtest.compositor import Compositor
from splashtest.session import Program
from splashtest.waiting import wait_until
from splashtest.xlib import Display

SPLASH = "Form1"
SLOW = 1.0


def read_time(path):
    with open(path) as f:
        return float(f.read())


class WaylandBase:
    kind = None

    @classmethod
    def setUpClass(cls):
        cls.program = os.environ["SPLASH_E2E_PROGRAM"]
        cls.client = os.environ["SPLASH_E2E_WAYLAND_CLIENT"]
        wanted = os.environ.get("SPLASH_E2E_COMPOSITORS", "weston sway mutter").split()
        if cls.kind not in wanted:
            raise unittest.SkipTest("%s not among SPLASH_E2E_COMPOSITORS" % cls.kind)
        cls.tmp = tempfile.mkdtemp(prefix="splash-wayland-%s-" % cls.kind)
        cls.compositor = Compositor(cls.kind)
        try:
            cls.env = cls.compositor.start(cls.tmp)
            # Our own connection to its XWayland reads the cookie file from our environment.
            cls.saved_xauthority = os.environ.get("XAUTHORITY")
            if "XAUTHORITY" in cls.env:
                os.environ["XAUTHORITY"] = cls.env["XAUTHORITY"]
            cls.x = Display(cls.env["DISPLAY"])
        except Exception:
            cls.compositor.stop()
            shutil.rmtree(cls.tmp, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        if cls.saved_xauthority is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = cls.saved_xauthority
        cls.compositor.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=self.tmp)
        self.started = []

    def tearDown(self):
        for p in self.started:
            procs.stop(p.proc)
        # Once the splash and the program have gone, so has the relay and its socket.
        wait_until(lambda: not glob.glob(os.path.join(self.env["XDG_RUNTIME_DIR"], "splash-wayland-*")),
                   10 * SLOW, "the relay's socket removed")

    def run_program(self, args, name, env=None):
        log = os.path.join(self.dir, name + ".log")
        proc = procs.spawn(args, dict(self.env, **(env or {})), log)
        p = Program(proc, log)
        self.started.append(p)
        return p

    def splash(self, args, env=None):
        return self.run_program([self.program, "--no-fade"] + args, "splash", env)

    def path(self, name):
        return os.path.join(self.dir, name)

    def splash_viewable(self):
        return any(self.x.geometry(w).viewable for w in self.x.windows_titled(SPLASH))

    def wait_shown(self, prog):
        def shown():
            if not prog.running():
                raise AssertionError("splash ended (exit %s) before showing; output:\n%s"
                                     % (prog.returncode, prog.output()))
            return self.splash_viewable()

        wait_until(shown, 30 * SLOW, "the splash shown", interval=0.02)

    def wait_gone(self, timeout):
        wait_until(lambda: not self.splash_viewable(), timeout, "the splash gone", interval=0.01)
        return time.monotonic()

    def expect_exit(self, prog, code, timeout=30):
        got = prog.wait(timeout=timeout * SLOW)
        self.assertEqual(got, code, "exit code %s; output:\n%s" % (got, prog.output()))

    def check_closes_on_the_window(self, command, shown_file, status):
        prog = self.splash(["--timeout", "30", "--"] + command)
        self.wait_shown(prog)
        wait_until(lambda: os.path.exists(shown_file), 30 * SLOW, "the program's first frame")
        gone = self.wait_gone(10 * SLOW)
        late = gone - read_time(shown_file)
        print("%s: the splash went %.0f ms after the first frame" % (self.kind, late * 1000))
        self.assertLess(late, 2.0 * SLOW, "the splash closed %.2f s after the window showed" % late)
        self.expect_exit(prog, status)
        self.assertNotIn("Wayland relay", prog.output())

    # -- what closes it --

    def test_the_commands_window_closes_it_and_its_status_is_passed_on(self):
        shown = self.path("shown")
        self.check_closes_on_the_window([self.client, "--delay", "1500", "--shown", shown, "--hold", "1500",
                                         "--exit", "7"], shown, 7)

    def test_a_grandchilds_window_closes_it(self):
        shown = self.path("shown")
        script = '"$0" --delay 1500 --shown "$1" --hold 1500 & wait; exit 5'
        self.check_closes_on_the_window(["sh", "-c", script, self.client, shown], shown, 5)

    def test_another_programs_window_leaves_it_open(self):
        mine, other = self.path("mine"), self.path("other")
        prog = self.splash(["--timeout", "30", "--", self.client, "--delay", "6000", "--shown", mine,
                            "--hold", "500"])
        self.wait_shown(prog)
        self.run_program([self.client, "--shown", other, "--hold", "5000"], "other")
        wait_until(lambda: os.path.exists(other), 20 * SLOW, "the other program's first frame")
        time.sleep(0.5)
        self.assertFalse(os.path.exists(mine))
        self.assertTrue(self.splash_viewable(), "another program's window closed the splash")
        self.expect_exit(prog, 0)

    def test_without_the_relay_only_the_commands_end_closes_it(self):
        for how in (["--no-relay"], {"SPLASH_NO_RELAY": "1"}):
            with self.subTest(how=how):
                shown = self.path("shown")
                args, env = (how, None) if isinstance(how, list) else ([], how)
                prog = self.splash(args + ["--timeout", "30", "--", self.client, "--shown", shown, "--hold", "2500"],
                                   env)
                self.wait_shown(prog)
                wait_until(lambda: os.path.exists(shown), 20 * SLOW, "the program's first frame")
                time.sleep(1.0)
                self.assertTrue(self.splash_viewable(), "closed by the window with the relay off")
                self.expect_exit(prog, 0)
                os.remove(shown)

    def test_the_command_sees_only_its_own_wayland_display(self):
        def environment(args):
            out = self.path("env")
            # A startup id given, so that both runs pass on the same one (else each makes its own).
            prog = self.splash(args + ["--", "sh", "-c", 'env -0 > "$0"', out], {"DESKTOP_STARTUP_ID": "x_TIME0"})
            self.expect_exit(prog, 0)
            with open(out, "rb") as f:
                return dict(v.split(b"=", 1) for v in f.read().split(b"\0") if v)

        relayed, direct = environment([]), environment(["--no-relay"])
        self.assertEqual(direct[b"WAYLAND_DISPLAY"], self.env["WAYLAND_DISPLAY"].encode())
        self.assertTrue(relayed[b"WAYLAND_DISPLAY"].startswith(b"splash-wayland-"), relayed[b"WAYLAND_DISPLAY"])
        for e in (relayed, direct):
            del e[b"WAYLAND_DISPLAY"]
            # The status channel's descriptor number depends on what the splash has open (the relay's pipe).
            e.pop(b"SPLASH_FD", None)
        self.assertEqual(relayed, direct)

    # -- the program's traffic --

    def test_frames_and_round_trips_go_through_as_directly(self):
        args = [self.client, "--roundtrips", "200", "--frames", "30"]
        direct = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)
        prog = self.splash(["--timeout", "30", "--"] + args)
        self.expect_exit(prog, 0, timeout=60)
        out = prog.output()
        self.assertIn("frames 30 ", out)
        self.assertEqual(direct.returncode, 0, direct.stderr)
        print("%s: round trip direct %s, through the relay %s" % (
            self.kind, direct.stdout.split()[1], out.split("roundtrip_us ")[1].split()[0]))

    def test_killing_the_splash_leaves_the_program_its_connection(self):
        shown, status = self.path("shown"), self.path("status")
        script = '"$0" --shown "$1" --frames 100 --hold 3000; echo $? > "$2"'
        prog = self.splash(["--timeout", "30", "--", "sh", "-c", script, self.client, shown, status])
        wait_until(lambda: os.path.exists(shown), 30 * SLOW, "the program's first frame")
        os.kill(prog.proc.pid, signal.SIGKILL)
        prog.proc.wait()
        wait_until(lambda: os.path.exists(status) and os.path.getsize(status), 30 * SLOW, "the program's end")
        with open(status) as f:
            self.assertEqual(f.read().strip(), "0", "the program lost its connection")

    def test_a_malformed_message_ends_only_its_connection(self):
        shown = self.path("shown")
        # A second client of the command's socket sends a header shorter than a header, then waits for its end.
        bad = ("import os, socket, struct, sys\n"
               "s = socket.socket(socket.AF_UNIX)\n"
               "s.connect(os.path.join(os.environ['XDG_RUNTIME_DIR'], os.environ['WAYLAND_DISPLAY']))\n"
               "s.sendall(struct.pack('=II', 1, 4 << 16))\n"
               "s.settimeout(10)\n"
               "sys.exit(0 if s.recv(16) == b'' else 1)\n")
        script = '"$0" --delay 1500 --shown "$1" --hold 1000 & python3 -c "$2" || exit 9; wait $!'
        self.check_closes_on_the_window_with_line(["sh", "-c", script, self.client, shown, bad], shown)

    def check_closes_on_the_window_with_line(self, command, shown):
        prog = self.splash(["--timeout", "30", "--"] + command)
        self.wait_shown(prog)
        wait_until(lambda: os.path.exists(shown), 30 * SLOW, "the program's first frame")
        self.wait_gone(10 * SLOW)
        self.expect_exit(prog, 0)
        lines = [l for l in prog.output().splitlines() if "Wayland relay" in l]
        self.assertEqual(len(lines), 1, prog.output())
        self.assertIn("ended: malformed header from the client: a message of 4 bytes, shorter than its header",
                      lines[0])

    # -- a real program --

    def test_zenity_closes_it_with_its_window(self):
        if shutil.which("zenity") is None:
            self.skipTest("not installed: zenity")
        prog = self.splash(["--timeout", "60", "--", "zenity", "--info", "--text", "splash relay test"],
                           {"GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1"})
        self.wait_shown(prog)
        self.wait_gone(40 * SLOW)
        self.assertTrue(prog.running(), "the splash went only when zenity ended:\n" + prog.output())
        # zenity's end (asked to) is the splash's: its status passed on.
        for pid in subprocess.run(["pgrep", "-P", str(prog.proc.pid)], capture_output=True,
                                  text=True).stdout.split():
            os.kill(int(pid), signal.SIGTERM)
        self.expect_exit(prog, 128 + signal.SIGTERM)


class Weston(WaylandBase, unittest.TestCase):
    kind = "weston"


class Sway(WaylandBase, unittest.TestCase):
    kind = "sway"


class Mutter(WaylandBase, unittest.TestCase):
    kind = "mutter"
