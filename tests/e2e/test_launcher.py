"""The splash in front of a command: started, watched for its first window, its status passed on.

Environment: SPLASH_E2E_PROGRAM (the splash), SPLASH_E2E_LAUNCHEE (the test command, see
launchee/launchee.cpp), SPLASH_E2E_RUNNER / SPLASH_E2E_PROBE (Wine for the Windows build).
"""
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

from splashtest import png, procs, startup
from splashtest.fakedisplays import DescriptorDroppingRelay, MuteDisplay, TricklingDisplay
from splashtest.cases import DESKTOP, SplashCase
from splashtest.waiting import holds_for, wait_until
from splashtest.xvfb import require

SPLASH = "Form1"


def write_png(path, width, height, ctype, rows, palette=None, trns=None, depth=8):
    """rows: per pixel the samples of colour type ctype (a tuple), or palette indices for type 3."""
    fmt = ">H" if depth == 16 else ">B"
    raw = b"".join(b"\0" + b"".join(struct.pack(fmt, s) for px in row for s in px) for row in rows)
    extra = png.chunk(b"PLTE", b"".join(bytes(c) for c in palette)) if palette else b""
    if trns is not None:
        extra += png.chunk(b"tRNS", trns)
    with open(path, "wb") as f:
        f.write(png.file(width, height, depth, ctype, raw, extra))


def ring(width, height):
    """True where a ring shape is: the picture's opaque part, with a hole and clear corners."""
    cx, cy = width / 2, height / 2
    return [[12 ** 2 <= (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 28 ** 2 for x in range(width)]
            for y in range(height)]


def pictures(folder):
    """(name, path, colour seen where opaque) for each PNG colour type, each with a ring of opaque pixels."""
    w, h = 64, 64
    inside = ring(w, h)
    out = []

    def add(name, colour, **kw):
        path = os.path.join(folder, name + ".png")
        write_png(path, w, h, **kw)
        out.append((name, path, colour, inside))

    grey, key = 200, 7
    add("grey_key", (grey,) * 3, ctype=0, rows=[[(grey if i else key,) for i in r] for r in inside],
        trns=struct.pack(">H", key))
    add("grey16_key", (grey,) * 3, ctype=0, depth=16, rows=[[(grey * 257 if i else 1,) for i in r] for r in inside],
        trns=struct.pack(">H", 1))
    rgb, rkey = (250, 120, 10), (0, 0, 255)
    add("rgb_key", rgb, ctype=2, rows=[[rgb if i else rkey for i in r] for r in inside], trns=struct.pack(">HHH", *rkey))
    add("palette_trns", (30, 200, 60), ctype=3, palette=[(30, 200, 60), (255, 255, 255)],
        rows=[[(0,) if i else (1,) for i in r] for r in inside], trns=bytes([255, 0]))
    add("grey_alpha", (90,) * 3, ctype=4, rows=[[(90, 255 if i else 0) for i in r] for r in inside])
    add("rgba", (20, 40, 220), ctype=6, rows=[[(20, 40, 220, 255 if i else 0) for i in r] for r in inside])
    add("rgba16", (20, 40, 220), ctype=6, depth=16,
        rows=[[(20 * 257, 40 * 257, 220 * 257, 65535 if i else 0) for i in r] for r in inside])
    return out


class LauncherTest(SplashCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.launchee = os.environ["SPLASH_E2E_LAUNCHEE"]

    def never_shown(self, s, prog, timeout):
        """Watches until prog ends: the splash never becomes viewable."""
        deadline = time.monotonic() + timeout
        while prog.running() and time.monotonic() < deadline:
            for wid in s.find_windows(SPLASH):
                self.assertFalse(s.geometry(wid).viewable, "the splash was shown")
            time.sleep(0.03)

    # -- what closes it --

    def check_closes_after_the_window(self, s, mode):
        prog = self.splash(s, ["--", self.launchee, mode, str(int(1500 * self.slow)), str(int(1500 * self.slow)),
                               "3", "app-window"])
        s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog)
        app = s.wait_for_window("app-window", timeout=30 * self.slow, program=prog)
        self.assertTrue(s.geometry(app).viewable)
        s.wait_for_no_window(SPLASH, timeout=5 * self.slow)
        self.expect_exit(prog, 3)

    def test_closes_once_the_command_shows_its_window(self):
        for compositor in (True, False):
            with self.subTest(compositor=compositor):
                if self.wine and not compositor:
                    continue
                self.check_closes_after_the_window(self.session(compositor=compositor), "window")

    def test_a_window_of_a_process_the_command_started_closes_it(self):
        self.check_closes_after_the_window(self.session(), "child")

    def test_closes_on_a_window_inside_a_window_manager_frame(self):
        if self.wine:
            self.skipTest("the window manager case is checked on the native build")
        self.check_closes_after_the_window(self.openbox_session(), "child")

    # -- the keyboard focus --

    def input_focus(self, s):
        out = subprocess.run(["xdotool", "getwindowfocus", "-f"], env=s.env(), capture_output=True, text=True)
        return int(out.stdout.strip() or 0)

    def wait_for_focus(self, s, wid, what, give=False, timeout=10.0):
        """give: ask for the focus too, again while it is elsewhere (the window manager may move it meanwhile)."""
        deadline = time.monotonic() + timeout
        while self.input_focus(s) != wid:
            self.assertLess(time.monotonic(), deadline, "%s never got the keyboard focus" % what)
            if give:
                s.focus(wid)
            time.sleep(0.05)

    def start_window_manager(self, s, name, argv, timeout):
        """Starts a window manager and waits until it has the screen: one that came after a window
        would take it off the screen and back."""
        s.procs.append(procs.spawn(argv, s.env(), os.path.join(s.tmp, name + ".log")))
        wait_until(lambda: s.x.selection_owner("WM_S0"), timeout, name + " taking the screen")

    def window_the_user_types_in(self, s):
        """Another program's window, given the keyboard focus."""
        other = s.run([self.launchee, "window", "0", "60000", "0", "typing-here"], name="other")
        typing = s.wait_for_window("typing-here", timeout=30, program=other)
        self.wait_for_focus(s, typing, "the window the user types in", give=True)
        return typing

    def test_only_the_splash_without_a_command_takes_the_focus(self):
        if self.wine:
            self.skipTest("the X input focus is checked on the native build")
        command = ["--timeout", "0", "--", self.launchee, "window", "1500", "3000", "3", "app-window"]
        for name, args, takes in [("without a command", [], True), ("with a command", command, False)]:
            with self.subTest(name):
                s = self.openbox_session()
                typing = self.window_the_user_types_in(s)
                prog = self.splash(s, args)
                splash = s.wait_for_window(SPLASH, timeout=30, program=prog)
                if takes:
                    self.wait_for_focus(s, splash, "the splash")
                    s.key("Escape")
                    self.expect_exit(prog, 0)
                    continue
                # The splash takes the focus as the server maps it, if at all: time enough to see it did.
                time.sleep(0.5)
                self.assertEqual(self.input_focus(s), typing, "the splash took the focus")
                app = s.wait_for_window("app-window", timeout=30, program=prog)
                s.wait_for_no_window(SPLASH, timeout=10)
                self.wait_for_focus(s, app, "the command's window")
                self.expect_exit(prog, 3)

    def test_a_toolkits_window_has_the_focus_under_a_window_manager_that_guards_it(self):
        """mutter gives a new window the focus only when the launch time its startup id carries comes
        after the user's last input elsewhere: an id the splash made up must carry the launch's real
        time (an old or made-up time leaves the focus where it was)."""
        if self.wine:
            self.skipTest("X11 startup notification")
        require("mutter", "zenity", "dbus-run-session")
        s = self.session(compositor=False)
        self.start_window_manager(s, "mutter", ["dbus-run-session", "mutter", "--x11", "--replace"], 30)
        typing = self.window_the_user_types_in(s)
        # The user's last input, before the launch.
        s.click(*s.geometry(typing).centre())
        prog = self.splash(s, ["--timeout", "0", "--", "zenity", "--info", "--title", "app-window", "--text", "hi"],
                           env={"DESKTOP_STARTUP_ID": "", "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"})
        app = s.wait_for_window("app-window", timeout=30, program=prog)
        s.wait_for_no_window(SPLASH, timeout=10)
        deadline = time.monotonic() + 10
        while True:
            focus = self.input_focus(s)
            if focus == app or focus in s.x.children(app):
                break
            self.assertLess(time.monotonic(), deadline, "zenity's window never got the focus (it is on %#x)" % focus)
            time.sleep(0.05)
        # The user's typing reaches it: Enter is its OK.
        s.key("Return")
        self.expect_exit(prog, 0)

    def test_a_batch_files_console_leaves_it_up_and_the_commands_window_ends_in_front(self):
        if not self.wine:
            self.skipTest("consoles and the foreground window are Windows'")
        s = self.session()
        batch = os.path.join(s.tmp, "start.bat")
        with open(batch, "w") as f:
            f.write('@"Z:%s" foreground %d 3000 app-window\r\n' % (self.launchee.replace("/", "\\"), 1500 * self.slow))
        prog = self.splash(s, ["--timeout", "0", "--", "cmd", "/c", "Z:" + batch.replace("/", "\\")])
        s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog)
        deadline = time.monotonic() + 60 * self.slow
        while True:
            # The splash first: up then, and the command's window not yet after, it had not gone early.
            splash_up = any(s.geometry(w).viewable for w in s.find_windows(SPLASH))
            if any(s.geometry(w).viewable for w in s.find_windows("app-window")):
                break
            self.assertTrue(splash_up, "the splash went before the command's window came")
            self.assertLess(time.monotonic(), deadline, "the command's window never showed")
            time.sleep(0.03)
        s.wait_for_no_window(SPLASH, timeout=5 * self.slow)
        # The launchee's status: 0 when its window was the foreground window at its end.
        self.expect_exit(prog, 0)

    def test_a_window_whose_pid_comes_after_the_map_closes_it(self):
        if self.wine:
            self.skipTest("_NET_WM_PID is X11's")
        s = self.session()
        prog = self.splash(s, ["--timeout", "0", "--", self.launchee, "late-pid", "300", "8000", "3", "app-window"])
        s.wait_for_window(SPLASH, timeout=30, program=prog)
        s.wait_for_window("app-window", timeout=30, program=prog)
        seen = time.monotonic()
        s.wait_for_no_window(SPLASH, timeout=6)
        # Closed for the window, whose pid came half a second after its map, long before the command's end.
        self.assertLess(time.monotonic() - seen, 4)
        self.assertTrue(prog.running())
        self.expect_exit(prog, 3)

    def openbox_session(self):
        require("openbox")
        s = self.session(compositor=False)
        self.start_window_manager(s, "openbox", ["openbox", "--sm-disable"], 10)
        return s

    def splash_up(self, s):
        return any(s.geometry(w).viewable for w in s.find_windows(SPLASH))

    def test_whose_window_it_is_the_server_decides_where_it_knows(self):
        if self.wine:
            self.skipTest("X11 windows' owners")
        # (what, server, launchee mode and its arguments, whether the window closes the splash).
        # "no X-Resource" is a server that cannot tell a client's pid: the window's own
        # _NET_WM_PID counts there, unless the window names another machine.
        elsewhere = ["elsewhere", "far-away.example"]
        cases = [("no _NET_WM_PID", "plain", ["no-pid"], True),
                 ("no _NET_WM_PID, in a window manager's frame", "openbox", ["no-pid"], True),
                 ("a _NET_WM_PID naming another process", "plain", ["claim", "1"], True),
                 ("another machine named", "plain", elsewhere, True),
                 ("no X-Resource: _NET_WM_PID", "no X-Resource", ["window"], True),
                 ("no X-Resource: _NET_WM_PID after the map", "no X-Resource", ["late-pid"], True),
                 ("no X-Resource: a _NET_WM_PID naming another process", "no X-Resource", ["claim", "1"], False),
                 ("no X-Resource: another machine named", "no X-Resource", elsewhere, False)]
        sessions = {}

        def session(server):
            if server not in sessions:
                sessions[server] = (self.openbox_session() if server == "openbox" else
                                    self.session(server_args=["-extension", "X-Resource"] if server != "plain" else []))
            return sessions[server]

        for what, server, mode, closes in cases:
            with self.subTest(what):
                s = session(server)
                prog = self.splash(s, ["--timeout", "0", "--no-fade", "--", self.launchee] + mode +
                                   ["300", "5000", "3", "app-window"])
                s.wait_for_window(SPLASH, timeout=30, program=prog)
                s.wait_for_window("app-window", timeout=30, program=prog)
                if closes:
                    # For the window, long before the command's end.
                    s.wait_for_no_window(SPLASH, timeout=4)
                    self.assertTrue(prog.running(), "the splash waited for the command's end")
                else:
                    self.assertTrue(holds_for(lambda: self.splash_up(s), 1.0), "the window closed the splash")
                self.expect_exit(prog, 3)

    def command_pid(self, prog):
        """The pid of the command prog (a splash) started, once it runs."""
        def started():
            below = [int(e) for e in os.listdir("/proc") if e.isdigit() and self.parent(int(e)) == prog.proc.pid]
            return below[0] if below else None
        return wait_until(started, 30, "the command starting")

    def parent(self, pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return None

    def test_a_window_of_another_program_claiming_the_commands_pid_leaves_it_open(self):
        if self.wine:
            self.skipTest("_NET_WM_PID is X11's")
        s = self.session()
        prog = self.splash(s, ["--timeout", "0", "--no-fade", "--", self.launchee, "window", "6000", "3000", "3",
                               "app-window"])
        s.wait_for_window(SPLASH, timeout=30, program=prog)
        forger = s.run([self.launchee, "claim", str(self.command_pid(prog)), "0", "20000", "0", "forged"],
                       name="forger")
        s.wait_for_window("forged", timeout=30, program=forger)
        self.assertTrue(holds_for(lambda: self.splash_up(s), 1.5), "a forged _NET_WM_PID closed the splash")
        # Still watching: the command's own window closes it.
        s.wait_for_window("app-window", timeout=30, program=prog)
        s.wait_for_no_window(SPLASH, timeout=5)
        self.expect_exit(prog, 3)

    def test_another_programs_window_leaves_it_open(self):
        s = self.session()
        prog = self.splash(s, ["--timeout", "0", "--", self.launchee, "exit", "0", str(int(4000 * self.slow))])
        s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog)
        other = s.run(list(self.runner) + [self.launchee, "window", "0", str(int(6000 * self.slow)), "0", "other"],
                      name="other")
        s.wait_for_window("other", timeout=30 * self.slow, program=other)
        time.sleep(0.5)
        self.assertTrue(prog.running(), "the splash ended on another program's window")
        self.assertTrue(any(s.geometry(w).viewable for w in s.find_windows(SPLASH)))
        self.expect_exit(prog, 0)

    def test_the_timeout_closes_it_and_the_command_runs_on(self):
        s = self.session()
        prog = self.splash(s, ["--timeout", "0.5", "--", self.launchee, "exit", "5", str(int(5000 * self.slow))])
        s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog)
        s.wait_for_no_window(SPLASH, timeout=4 * self.slow)
        self.assertTrue(prog.running(), "the splash ended before its command")
        self.expect_exit(prog, 5)

    # -- startup notification --

    def reporting_its_startup_id(self, s, name, command):
        """(path, command): command run after its DESKTOP_STARTUP_ID is written to the file path."""
        path = os.path.join(s.tmp, name + ".id")
        script = 'printf %%s "$DESKTOP_STARTUP_ID" > %s.tmp && mv %s.tmp %s && exec "$0" "$@"' % ((path,) * 3)
        return path, ["sh", "-c", script] + command

    def startup_id_of(self, path, prog):
        self.wait_for_file(path, prog)
        with open(path) as f:
            return f.read()

    def own_startup_id(self, prog):
        return r"splash-%d-%s_TIME[1-9][0-9]*" % (prog.proc.pid, re.escape(socket.gethostname()))

    def test_the_commands_startup_id_is_removed_when_the_splash_ends(self):
        if self.wine:
            self.skipTest("X11 startup notification")
        # (closed by, the id the desktop gave the splash or None, splash options, launchee arguments)
        for closer, given, options, command in [
                ("the command's window", "x_TIME0", ["--timeout", "0"], ["window", "300", "4000", "3", "app-window"]),
                ("the command's end", None, ["--timeout", "0"], ["exit", "3", "2000"]),
                ("the timeout", "x_TIME0", ["--timeout", "2"], ["exit", "3", "5000"]),
                ("a click", None, ["--timeout", "0"], ["exit", "3", "4000"])]:
            with self.subTest(closer=closer, given=given):
                s = self.session()
                if closer == "a click":
                    # Opaque all over: a click at its centre lands on it.
                    opaque = os.path.join(s.tmp, "opaque.png")
                    write_png(opaque, 64, 64, 6, [[(200, 30, 30, 255)] * 64] * 64)
                    options = options + ["--picture", opaque]
                heard = startup.StartupListener(s.display)
                self.addCleanup(heard.close)
                path, cmd = self.reporting_its_startup_id(s, "app", [self.launchee] + command)
                prog = self.splash(s, ["--no-fade"] + options + ["--"] + cmd, env={"DESKTOP_STARTUP_ID": given or ""})
                splash = s.wait_for_window(SPLASH, timeout=30, program=prog)
                # The desktop announced the command, not the splash: its window never completes the id.
                self.assertIsNone(s.x.property_bytes(splash, "_NET_STARTUP_ID"))
                sid = self.startup_id_of(path, prog)
                if given:
                    self.assertEqual(sid, given)
                else:
                    self.assertRegex(sid, "^%s$" % self.own_startup_id(prog))

                def removes():
                    return [m for m in heard.messages() if m.kind == "remove" and m.pairs.get("ID") == sid]
                if closer == "a click":
                    self.assertEqual(removes(), [], "removed while the splash was up")
                    s.click(*s.geometry(splash).centre())
                s.wait_for_no_window(SPLASH, timeout=10)
                heard.wait_for(lambda m: m.kind == "remove" and m.pairs.get("ID") == sid, 10, "remove: ID=" + sid)
                self.expect_exit(prog, 3)
                self.assertEqual(len(removes()), 1)
                news = [m for m in heard.messages() if m.kind == "new" and m.pairs.get("ID") == sid]
                if given:
                    self.assertEqual(news, [], "the splash announced what the desktop had")
                else:
                    self.assertEqual(len(news), 1)
                    self.assertEqual((news[0].pairs.get("NAME"), news[0].pairs.get("BIN"), news[0].pairs.get("SCREEN")),
                                     ("sh", "sh", "0"))
                    self.assertLess(heard.heard.index(news[0]), heard.heard.index(removes()[0]))

    def test_a_remove_message_for_the_commands_id_closes_it(self):
        if self.wine:
            self.skipTest("X11 startup notification")
        s = self.session()
        heard = startup.StartupListener(s.display)
        self.addCleanup(heard.close)
        go = os.path.join(s.tmp, "go")
        path, cmd = self.reporting_its_startup_id(
            s, "app", ["sh", "-c", "while [ ! -e %s ]; do sleep 0.05; done; exit 3" % go])
        prog = self.splash(s, ["--timeout", "0", "--"] + cmd, env={"DESKTOP_STARTUP_ID": ""})
        s.wait_for_window(SPLASH, timeout=30, program=prog)
        sid = self.startup_id_of(path, prog)
        heard.wait_for(lambda m: m.kind == "new" and m.pairs.get("ID") == sid, 10, "new: ID=" + sid)
        # Another launch's end, and a message that is not this one's, leave it up.
        startup.send(s.display, 'remove: ID="%s-other"' % sid)
        startup.send(s.display, 'change: ID="%s"' % sid)
        self.assertTrue(s.stays_open(prog, 0.5))
        self.assertTrue(any(s.geometry(w).viewable for w in s.find_windows(SPLASH)))
        # As a toolkit sends it when the program's window is mapped: the id among other keys.
        startup.send(s.display, 'remove: SCREEN=0 ID="%s" NOTE="from the \\"program\\""' % sid)
        s.wait_for_no_window(SPLASH, timeout=10)
        self.assertTrue(prog.running(), "the splash ended with its command")
        with open(go, "w"):
            pass
        self.expect_exit(prog, 3)
        # One was seen: the splash sends none of its own.
        self.assertEqual(len([m for m in heard.messages() if m.kind == "remove" and m.pairs.get("ID") == sid]), 1)

    def test_without_a_splash_the_startup_id_is_left_as_it_is(self):
        if self.wine:
            self.skipTest("X11 startup notification")
        s = self.session()
        heard = startup.StartupListener(s.display)
        self.addCleanup(heard.close)
        for name, env in [("SPLASH_DISABLE", {"SPLASH_DISABLE": "1"}),
                          ("no display", {"DISPLAY": "", "WAYLAND_DISPLAY": ""})]:
            for given in ("x_TIME0", ""):
                with self.subTest(name, given=given):
                    path, cmd = self.reporting_its_startup_id(s, "app-%s-%s" % (name.replace(" ", "-"), given), ["true"])
                    prog = self.splash(s, ["--"] + cmd, env=dict(env, DESKTOP_STARTUP_ID=given))
                    self.expect_exit(prog, 0)
                    self.assertEqual(self.startup_id_of(path, prog), given)
        self.assertEqual([m.text for m in heard.messages()], [])

    # -- exit status --

    def test_the_commands_exit_status_is_passed_on(self):
        cases = [(["exit", "0"], 0), (["exit", "3"], 3)]
        if not self.wine:
            cases.append((["signal", "15"], 128 + 15))
        s = self.session()
        for disabled in (False, True):
            for args, code in cases:
                with self.subTest(args=args, disabled=disabled):
                    env = {"SPLASH_DISABLE": "On"} if disabled else None
                    prog = self.splash(s, ["--", self.launchee] + args, env=env)
                    if disabled:
                        self.never_shown(s, prog, 30 * self.slow)
                    self.expect_exit(prog, code)

    def test_a_command_that_cannot_start_shows_no_window(self):
        s = self.session()
        script = os.path.join(s.tmp, "not-executable")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n")
        cases = [("no-such-command-here", 127)]
        if not self.wine:
            cases.append((script, 126))
        for command, code in cases:
            with self.subTest(command=command):
                prog = self.splash(s, ["--", command, "x"])
                self.never_shown(s, prog, 30 * self.slow)
                self.expect_exit(prog, code)
                self.assertIn(command, prog.output())

    def test_closed_standard_descriptors_are_held_on_dev_null(self):
        if self.wine:
            self.skipTest("POSIX descriptors")
        s = self.session()
        for fd in (0, 1, 2):
            with self.subTest(closed=fd):
                seen = os.path.join(s.tmp, "fds-%d" % fd)
                command = "for n in 0 1 2; do echo $(readlink /proc/$$/fd/$n || echo closed) >> %s; done; sleep 1" % seen
                prog = s.run(["sh", "-c", 'exec "$0" "$@" %d>&-' % fd, self.program, "--no-fade", "--",
                              "sh", "-c", command], name="closed-%d" % fd)
                prog_fds = "/proc/%d/fd" % prog.proc.pid
                s.wait_for_window(SPLASH, timeout=30, program=prog)
                # Not the X connection, nor anything else the program opened itself.
                self.assertEqual(os.readlink("%s/%d" % (prog_fds, fd)), "/dev/null")
                self.expect_exit(prog, 0)
                with open(seen) as f:
                    self.assertEqual(f.read().splitlines()[fd], "/dev/null")

    # -- the command's life, whatever the display or the splash goes through --

    def wait_for_file(self, path, prog, timeout=30):
        """Waits for path to exist, while prog runs (or has just ended)."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "%s never came; output:\n%s" % (path, prog.output()))
            time.sleep(0.02)

    def test_a_lost_display_costs_the_splash_only(self):
        if self.wine:
            self.skipTest("the X connection is the native build's")
        # The connection cut (the relay in between closes) while the command runs, while --delay
        # holds the splash back, and during --min-visible once the command's status is known.
        for phase, args, sleep in [("while the command runs", [], 2.0),
                                   ("during --delay", ["--delay", "20000"], 2.0),
                                   ("during --min-visible", ["--min-visible", "20000"], 0.0)]:
            with self.subTest(phase=phase):
                s = self.session()
                done = os.path.join(s.tmp, "done")
                relay = DescriptorDroppingRelay(s.display)
                relay.__enter__()
                self.addCleanup(relay.close)
                prog = self.splash(s, ["--no-fade"] + args + [
                    "--", "sh", "-c", "sleep %s; echo done > %s; exit 3" % (sleep, done)],
                    env={"DISPLAY": relay.display})
                if "--delay" in args:
                    time.sleep(0.8)
                else:
                    s.wait_for_window(SPLASH, timeout=30, program=prog)
                if not sleep:
                    self.wait_for_file(done, prog)
                relay.close()
                started = time.monotonic()
                self.expect_exit(prog, 3)
                self.assertTrue(os.path.exists(done), "the splash ended before its command")
                if not sleep:
                    self.assertLess(time.monotonic() - started, 10, "the splash held on after the loss")
                self.assertIn("splash: lost the connection to the display %s" % relay.display, prog.output())

    def test_a_display_that_never_answers_does_not_hold_the_command(self):
        if self.wine:
            self.skipTest("the X connection is the native build's")
        s = self.session()
        # The command runs at once whatever the display does. One that ends, with all it started,
        # before the server answers ends the splash too, long before the connect timeout; one that
        # outlives the timeout is waited for after the timeout's message. A monitor other than the
        # primary one is asked of the display too.
        scripts = {"quick": "echo ran > {ran}; exit 5",
                   "background": "echo ran > {ran}; (sleep 1; echo done > {done}) & exit 5",
                   "slow": "echo ran > {ran}; sleep 2; echo done > {done}; exit 5"}
        before_end = "the server did not answer before the command ended"
        cases = [(MuteDisplay, [], "quick", "30", before_end),
                 (TricklingDisplay, [], "quick", "30", before_end),
                 (MuteDisplay, ["--monitor", "1"], "quick", "30", before_end),
                 (MuteDisplay, ["--monitor", "cursor"], "quick", "30", before_end),
                 (MuteDisplay, [], "background", "30", before_end),
                 (MuteDisplay, [], "slow", "0.5", "the server did not answer within 0.5 s")]
        for number, (kind, options, script, timeout, why) in enumerate(cases):
            with self.subTest(display=kind.__name__, options=options, command=script), kind() as display:
                ran, done = (os.path.join(s.tmp, "%s-%d" % (what, number)) for what in ("ran", "done"))
                prog = self.splash(s, options + ["--", "sh", "-c", scripts[script].format(ran=ran, done=done)],
                                   env={"DISPLAY": display.display, "SPLASH_CONNECT_TIMEOUT": timeout})
                started = time.monotonic()
                self.wait_for_file(ran, prog, timeout=30)
                self.assertLess(time.monotonic() - started, 3, "the command waited for the display")
                self.expect_exit(prog, 5)
                self.assertLess(time.monotonic() - started, 10, "the splash outlived its command")
                if "{done}" in scripts[script]:
                    self.assertTrue(os.path.exists(done), "the splash ended before what its command started")
                self.assertIn("splash: cannot open display %s: %s\n" % (display.display, why), prog.output())

    def test_the_command_gets_the_signal_state_the_splash_was_given(self):
        if self.wine:
            self.skipTest("POSIX signals")
        s = self.session()
        status = ["grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"]

        def given(ignored, blocked):
            def prepare():
                for sig in ignored:
                    signal.signal(sig, signal.SIG_IGN)
                signal.pthread_sigmask(signal.SIG_BLOCK, blocked)
            return prepare

        for ignored, blocked in [((), ()), ((signal.SIGUSR2, signal.SIGINT), (signal.SIGQUIT, signal.SIGRTMIN + 2))]:
            with self.subTest(ignored=ignored, blocked=blocked):
                direct = subprocess.run(status, env=s.env(), capture_output=True, text=True,
                                        preexec_fn=given(ignored, blocked)).stdout
                through = subprocess.run([self.program, "--no-fade", "--"] + status, env=s.env(),
                                         capture_output=True, text=True, timeout=60,
                                         preexec_fn=given(ignored, blocked))
                self.assertEqual(through.returncode, 0, through.stderr)
                self.assertEqual(through.stdout, direct)
                # And what a pipeline's end does to its start is as without the splash.
                piped = subprocess.run([self.program, "--no-fade", "--", "sh", "-c", "yes | head -n1"],
                                       env=s.env(), capture_output=True, text=True, timeout=60)
                self.assertEqual((piped.returncode, piped.stdout, piped.stderr), (0, "y\n", ""))

    def children(self, pid):
        """The states of pid's children, as /proc tells."""
        states = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == pid:
                    states.append(fields[0])
        return states

    def test_helpers_the_command_leaves_behind_are_reaped(self):
        if self.wine:
            self.skipTest("POSIX processes")
        s = self.session()
        # The program's window closes the splash; helpers orphaned after that end at once.
        prog = self.splash(s, ["--no-fade", "--", "sh", "-c",
                               "%s window 0 4000 0 app-window & sleep 1; for i in 1 2 3; do (sleep 0.1 &); done; wait"
                               % self.launchee])
        s.wait_for_window("app-window", timeout=30, program=prog)
        s.wait_for_no_window(SPLASH, timeout=10)
        time.sleep(1.5)
        self.assertNotIn("Z", self.children(prog.proc.pid), "zombies under the splash")
        self.expect_exit(prog, 0)

    def test_signals_reach_the_command_and_everything_below_it(self):
        if self.wine:
            self.skipTest("POSIX signals")
        s = self.session()
        for sig, code in [(signal.SIGUSR1, 5), (signal.SIGUSR2, 5), (signal.SIGTERM, 128 + signal.SIGTERM)]:
            with self.subTest(signal=sig.name):
                below = os.path.join(s.tmp, "below-" + sig.name)
                # The program a wrapper started in the background, and the wrapper waiting for it.
                script = ("trap 'exit 5' USR1 USR2; sh -c 'echo $$ > %s; exec sleep 30' & "
                          "while :; do sleep 0.05; done" % below)
                prog = self.splash(s, ["--no-fade", "--", "sh", "-c", script])
                s.wait_for_window(SPLASH, timeout=30, program=prog)
                self.wait_for_file(below, prog)
                time.sleep(0.2)
                with open(below) as f:
                    program = int(f.read())
                os.kill(prog.proc.pid, sig)
                self.expect_exit(prog, code)
                wait_gone = time.monotonic() + 5
                while os.path.exists("/proc/%d" % program) and time.monotonic() < wait_gone:
                    time.sleep(0.02)
                self.assertFalse(os.path.exists("/proc/%d" % program), "the wrapper's program was left running")

    def test_a_request_to_end_once_the_command_has_ended_ends_the_splash_at_once(self):
        if self.wine:
            self.skipTest("POSIX signals")
        s = self.session()
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                prog = self.splash(s, ["--min-visible", "30000", "--", "sh", "-c", "exit 4"])
                s.wait_for_window(SPLASH, timeout=30, program=prog)
                time.sleep(0.5)
                started = time.monotonic()
                os.kill(prog.proc.pid, sig)
                self.expect_exit(prog, 4)
                self.assertLess(time.monotonic() - started, 5, "the splash held on")

    def test_a_signal_after_the_commands_end_never_reaches_a_process_that_took_its_id(self):
        if self.wine:
            self.skipTest("POSIX signals")
        # Only in a PID namespace of its own can a test hand the command's id to another process.
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("a PID namespace needs root and unshare")
        s = self.session()
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reused_pid.py")
        run = subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", sys.executable, helper, self.program],
                             env=s.env(), capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        result = json.loads(run.stdout.strip().splitlines()[-1])
        self.assertTrue(result["took_id"], "no process could be given the command's id")
        self.assertEqual(result["status"], 4, run.stderr)
        self.assertTrue(result["taker_runs"], "a signal reached the process that took the command's id")

    def test_a_script_without_an_interpreter_line_runs_with_sh(self):
        if self.wine:
            self.skipTest("POSIX exec")
        s = self.session()
        script = os.path.join(s.tmp, "plain-script")
        with open(script, "w") as f:
            f.write("echo ran by sh \"$@\"\nexit 7\n")
        os.chmod(script, 0o755)
        for command in (script, "plain-script"):
            with self.subTest(command=command):
                prog = self.splash(s, ["--no-fade", "--", command, "a b"], env={"PATH": s.tmp + ":" + os.environ["PATH"]})
                self.expect_exit(prog, 7)
                self.assertEqual(prog.output(), "ran by sh a b\n")

    def test_a_wrapper_that_backgrounds_the_program_leaves_the_splash_up_until_its_window(self):
        if self.wine:
            self.skipTest("POSIX processes")
        s = self.session()
        app = "%s window 1500 2000 0 app-window" % self.launchee
        for how, command in [("background", ["sh", "-c", app + " & exit 0"]),
                             ("setsid -f", ["setsid", "-f"] + app.split()),
                             ("double fork", ["sh", "-c", "(%s &); exit 0" % app])]:
            with self.subTest(how=how):
                prog = self.splash(s, ["--no-fade", "--"] + command)
                s.wait_for_window(SPLASH, timeout=30, program=prog)
                time.sleep(0.8)
                self.assertTrue(any(s.geometry(w).viewable for w in s.find_windows(SPLASH)),
                                "the splash went with the wrapper")
                s.wait_for_window("app-window", timeout=30)
                s.wait_for_no_window(SPLASH, timeout=5)
                self.expect_exit(prog, 0)
                s.wait_for_no_window("app-window", timeout=10)

    def test_a_handle_the_splash_was_given_does_not_reach_the_command(self):
        if not self.wine:
            self.skipTest("Windows handles (on Linux only descriptors 0-2 reach the command, as before)")
        s = self.session()
        # The launchee makes a handle inheritable, starts the splash with it, and the command
        # started by the splash looks for it.
        prog = s.run(list(self.runner) + [self.launchee, "with-handle", self.program, "--no-fade", "--",
                                          self.launchee, "has-handle"], name="handles")
        self.expect_exit(prog, 0)

    # -- delay and minimum time --

    def test_a_delay_longer_than_the_start_shows_nothing(self):
        s = self.session()
        prog = self.splash(s, ["--delay", str(int(4000 * self.slow)), "--", self.launchee, "window", "300", "800",
                               "0", "app-window"])
        self.never_shown(s, prog, 30 * self.slow)
        self.expect_exit(prog, 0)

    def test_min_visible_holds_it_after_the_command_ended(self):
        if self.wine:
            self.skipTest("checked on the native build")
        s = self.session()
        prog = self.splash(s, ["--no-fade", "--min-visible", "2500", "--", self.launchee, "exit", "4"])
        s.wait_for_window(SPLASH, timeout=30, program=prog)
        time.sleep(1.0)
        self.assertTrue(any(s.geometry(w).viewable for w in s.find_windows(SPLASH)), "gone before --min-visible")
        self.expect_exit(prog, 4)

    # -- the picture --

    def test_picture_of_each_colour_type_gives_its_shape(self):
        if self.wine:
            self.skipTest("the picture's shape is checked on the native build")
        s = self.session()
        for name, path, colour, inside in pictures(s.tmp):
            with self.subTest(picture=name):
                prog = self.splash(s, ["--no-fade", "--picture", path], name=name)
                wid = s.wait_for_window(SPLASH, timeout=30, program=prog)
                g = s.geometry(wid)
                self.assertEqual((g.width, g.height), (len(inside[0]), len(inside)))
                expected = {(g.x + x, g.y + y): colour if inside[y][x] else DESKTOP
                            for y in range(len(inside)) for x in range(len(inside[0]))}
                shot = s.settled_screenshot(expected, timeout=10)
                wrong = [(p, want, shot.pixel(*p)) for p, want in expected.items() if shot.pixel(*p) != want]
                self.assertFalse(wrong, "%d pixels differ, first: %s" % (len(wrong), wrong[:5]))
                s.key("Escape")
                self.expect_exit(prog, 0)

    def test_graded_alpha_shows_as_the_picture_over_the_desktop(self):
        if self.wine:
            self.skipTest("checked on the native build")
        # Every alpha from 0 to 255 in steps of 5 under a few colours, one column each, the first
        # (200, 100, 50) that an anti-aliased edge has; a composite worked out here, independently
        # of the program, must match within 1 per channel.
        colours = [(200, 100, 50), (255, 255, 255), (17, 240, 128), (90, 90, 90)]
        alphas = list(range(0, 256, 5))
        rows = [[colours[x % len(colours)] + (alphas[y],) for x in range(len(colours) * 4)] for y in range(len(alphas))]
        s = self.session()
        path = os.path.join(s.tmp, "graded.png")
        write_png(path, len(rows[0]), len(rows), ctype=6, rows=rows)
        prog = self.splash(s, ["--no-fade", "--picture", path])
        g = s.geometry(s.wait_for_window(SPLASH, timeout=30, program=prog))
        expected = {}
        for y, row in enumerate(rows):
            for x, (r, gr, b, a) in enumerate(row):
                expected[(g.x + x, g.y + y)] = tuple(
                    round(c * a / 255 + d * (255 - a) / 255) for c, d in zip((r, gr, b), DESKTOP))
        s.wait_until_still(g, program=prog)
        shot = s.screenshot()
        wrong = [(p, want, shot.pixel(*p)) for p, want in expected.items()
                 if max(abs(u - v) for u, v in zip(shot.pixel(*p), want)) > 1]
        self.assertEqual(len(wrong), 0, "pixels differ, first (where, composite, shown): %s" % wrong[:5])
        s.key("Escape")
        self.expect_exit(prog, 0)

    def test_a_picture_that_cannot_be_shown_is_named_and_costs_the_splash_only(self):
        s = self.session()
        broken = os.path.join(s.tmp, "broken.png")
        with open(broken, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR")
        clear = os.path.join(s.tmp, "clear.png")
        with open(clear, "wb") as f:
            f.write(png.file(4, 4, 8, 6, b"".join(b"\0" + b"\0" * 16 for _ in range(4))))
        missing = os.path.join(s.tmp, "missing.png")
        for path, what in [(broken, "broken.png"), (missing, "cannot open the file: No such file or directory"),
                           (clear, "no visible pixel")]:
            # With a command the picture costs the splash only: the command runs, its status passed
            # on; without one, it is a usage error.
            for command, code in [(["--", self.launchee, "exit", "3"], 3), ([], 2)]:
                with self.subTest(path=path, command=command):
                    prog = self.splash(s, ["--picture", path] + command)
                    self.never_shown(s, prog, 30 * self.slow)
                    self.expect_exit(prog, code)
                    if not self.wine:
                        self.assertIn(path, prog.output())
                        self.assertIn(what, prog.output())

    def run_measured(self, s, args, timeout=60):
        """Runs the splash with args to its end: (exit code, seconds, peak memory in MB, output)."""
        log = os.path.join(s.tmp, "measured.log")
        with open(log, "wb") as out:
            proc = subprocess.Popen([self.program] + args, env=s.env(), stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT)
        started = time.monotonic()
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                proc.returncode = os.waitstatus_to_exitcode(status)
                return (proc.returncode, time.monotonic() - started, usage.ru_maxrss / 1024,
                        open(log, errors="replace").read())
            if time.monotonic() - started > timeout:
                proc.kill()
                proc.wait()
                self.fail("still running after %d s: %s" % (timeout, args))
            time.sleep(0.02)

    def test_picture_files_are_settled_at_once_whatever_they_hold(self):
        if self.wine:
            self.skipTest("checked on the native build")
        s = self.session()
        fifo = os.path.join(s.tmp, "nobody-writes.png")
        os.mkfifo(fifo)
        # A picture followed by 2 GB that cost nothing to store and must cost nothing to read.
        tail = os.path.join(s.tmp, "long-tail.png")
        inside = ring(64, 64)
        write_png(tail, 64, 64, ctype=6, rows=[[(20, 40, 220, 255 if i else 0) for i in r] for r in inside])
        with open(tail, "r+b") as f:
            f.truncate(os.path.getsize(tail) + (2 << 30))
        for path, args, code, what in [("/dev/zero", [], 2, "not a regular file (a character device)"),
                                       (fifo, [], 2, "not a regular file (a FIFO)"),
                                       (s.tmp, [], 2, "not a regular file (a directory)"),
                                       (tail, ["--timeout", "0.3", "--", "true"], 0, "")]:
            with self.subTest(path=path):
                got, seconds, mb, output = self.run_measured(s, ["--no-fade", "--picture", path] + args)
                self.assertEqual(got, code, output)
                if what:
                    self.assertIn(path + ": " + what, output)
                else:
                    self.assertEqual(output, "")
                # Loose bounds: a second is what it should take, on a quiet machine.
                self.assertLess(seconds, 10, "took %.1f s" % seconds)
                self.assertLess(mb, 100, "took %.0f MB" % mb)

    # -- the monitor --

    def test_monitor_choice_centres_it_on_that_monitor(self):
        if self.wine:
            self.skipTest("RandR monitors are the native build's")
        require("xrandr")
        s = self.session(screen=(2560, 1024))
        for args in (["xrandr", "--setmonitor", "left", "1280/338x1024/270+0+0", "none"],
                     ["xrandr", "--setmonitor", "right", "1280/338x1024/270+1280+0", "none"]):
            subprocess.run(args, env=s.env(), check=True, capture_output=True)
        s.xdotool("mousemove", "--sync", "1500", "500")
        for args, left in [(["--monitor", "1"], 1280), (["--monitor", "cursor"], 1280), (["--monitor", "0"], 0)]:
            with self.subTest(args=args):
                prog = self.splash(s, ["--no-fade"] + args)
                g = s.geometry(s.wait_for_window(SPLASH, timeout=30, program=prog))
                s.key("Escape")
                self.expect_exit(prog, 0)
                # Centred: as far from the monitor's left edge as from its right one (to a pixel).
                self.assertLessEqual(abs((g.x - left) - (left + 1280 - g.x - g.width)), 1, g)
                self.assertLessEqual(abs(g.y - (1024 - g.y - g.height)), 1, g)
        prog = self.splash(s, ["--monitor", "7"])
        self.expect_exit(prog, 2)
        self.assertIn("--monitor 7", prog.output())
        # With a command, a monitor that is not there costs the splash only.
        prog = self.splash(s, ["--monitor", "7", "--", "sh", "-c", "exit 4"])
        self.expect_exit(prog, 4)
        self.assertIn("splash: --monitor 7: there is no such monitor", prog.output())


if __name__ == "__main__":
    unittest.main()
