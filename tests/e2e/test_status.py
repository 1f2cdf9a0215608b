"""The command talks to its splash: status text, progress and ready; --text and --notify.

Environment: SPLASH_E2E_PROGRAM (the splash), SPLASH_E2E_RUNNER / SPLASH_E2E_PROBE (Wine for the
Windows build).
"""
import os
import subprocess
import time
import unittest

from splashtest.cases import DESKTOP, SplashCase

SPLASH = "Form1"
TEXT_AREA = (20, 240, 260, 30)
BAR_AREA = (60, 240, 180, 6)  # over the built-in picture's opaque banner


def changed_pixels(before, after):
    """(x, y) of every pixel that differs between two images of one size."""
    w = before.width
    return {(i // 3 % w, i // 3 // w) for i in range(0, len(before.rgb), 3)
            if before.rgb[i:i + 3] != after.rgb[i:i + 3]}


def inside(area, x, y):
    ax, ay, aw, ah = area
    return ax <= x < ax + aw and ay <= y < ay + ah


class StatusTest(SplashCase):
    def settled_window(self, s, prog):
        """The splash's geometry and its pixels on the screen once its fade-in is over."""
        g = s.geometry(s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog))
        s.wait_until_still(g, program=prog, timeout=60 * self.slow)
        return g, s.x.image(g.x, g.y, g.width, g.height)

    def close_by_click(self, s, g):
        """With a command the splash never has the keyboard focus: a click on the picture closes it."""
        s.click(*g.centre())
        s.wait_for_no_window(SPLASH)

    def test_text_option_draws_in_its_area_and_nowhere_else(self):
        s = self.session()
        shots = []
        for extra in ([], ["--text", "Version 2.1 \u2014 \u05e9\u05dc\u05d5\u05dd"]):
            prog = self.splash(s, ["--no-fade", "--text-area", ",".join(map(str, TEXT_AREA))] + extra)
            shots.append(self.settled_window(s, prog)[1])
            s.key("Escape")
            self.expect_exit(prog, 0)
        changed = changed_pixels(*shots)
        self.assertGreater(len(changed), 50)
        outside = [p for p in changed if not inside(TEXT_AREA, *p)]
        self.assertEqual(outside, [], "pixels changed outside the text area")

    # -- the channel through the launchee (both builds: on Windows a named pipe, one connection a line) --

    def notifier(self, s, options, status, items, name="notify"):
        """The splash in front of the launchee sending items to its channel (see launchee.cpp)."""
        launchee = os.environ["SPLASH_E2E_LAUNCHEE"]
        return self.splash(s, options + ["--", launchee, "notify", str(status)] + items, name=name)

    def test_a_text_line_from_the_command_draws_in_the_text_area(self):
        s = self.session()
        area = ",".join(map(str, TEXT_AREA))
        stay = "@%d" % (4000 * self.slow)
        shots = []
        # The same run without the line and with it: only the text tells them apart.
        for items in ([stay], ["text Loading modules", stay]):
            prog = self.notifier(s, ["--no-fade", "--text-area", area], 7, items)
            g, shot = self.settled_window(s, prog)
            shots.append(shot)
            self.close_by_click(s, g)
            self.expect_exit(prog, 7)
        changed = changed_pixels(*shots)
        self.assertGreater(len(changed), 50, "the text never showed")
        self.assertEqual([p for p in changed if not inside(TEXT_AREA, *p)], [])

    def test_ready_from_the_command_closes_it_and_later_lines_still_go_through(self):
        s = self.session(compositor=False)
        # More writers one after another than the pipe has instances, before and after the ready line;
        # those after it meet a splash that has gone and must not fail or block (exit 101).
        before = ["text step %d" % i for i in range(6)]
        after = ["text late %d" % i for i in range(6)]
        stay = "@%d" % (3000 * self.slow)
        for options in ([], ["--wait-for", "ready"]):
            with self.subTest(options=options):
                prog = self.notifier(s, options + ["--timeout", "0"], 3,
                                     before + [stay, "ready", "@%d" % (1000 * self.slow)] + after + [stay])
                s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog)
                s.wait_for_no_window(SPLASH, timeout=30 * self.slow)
                self.assertTrue(prog.running(), prog.output())
                self.expect_exit(prog, 3)

    def test_notify_from_a_windows_command_reaches_the_splash(self):
        """splash --notify itself, through cmd; the native build's is the one-digit descriptor case."""
        if not self.wine:
            self.skipTest("cmd is the Windows build's")
        s = self.session(compositor=False)

        def windows(path):
            return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()

        program, launchee = windows(self.program), windows(os.environ["SPLASH_E2E_LAUNCHEE"])
        script = '%s --notify text hello & %s exit 0 %d & %s --notify ready & %s exit 8 %d' % (
            program, launchee, 2000 * self.slow, program, launchee, 3000 * self.slow)
        # Only the ready line closes it: cmd's console window would too.
        prog = self.splash(s, ["--timeout", "0", "--wait-for", "ready", "--", "cmd", "/c", script], name="cmd")
        s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog)
        s.wait_for_no_window(SPLASH, timeout=30 * self.slow)
        self.assertTrue(prog.running(), prog.output())
        self.expect_exit(prog, 8)

    # -- the channel (shell commands: the native build) --

    def shell(self, s, options, script, name="splash", env=None):
        """The splash in front of /bin/sh running script; "$GO" in it is a FIFO the test writes a line to with
        go(). The script reads it again until it gets a line: an open may meet the last writer still there."""
        if self.wine:
            self.skipTest("shell commands are the native build's")
        fifo = os.path.join(s.tmp, name + ".go")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        prog = self.splash(s, options + ["--", "/bin/sh", "-c", script], env=dict(env or {}, GO=fifo), name=name)
        return prog, fifo

    def go(self, fifo, timeout=30.0):
        """Writes a line to the script's FIFO once it reads there; fails when it never does."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:  # no reader yet
                if time.monotonic() > deadline:
                    self.fail("the command never read its FIFO")
                time.sleep(0.01)
        try:
            os.write(fd, b"go\n")
        finally:
            os.close(fd)

    def test_a_text_line_changes_the_text_area_only_and_at_once(self):
        s = self.session()
        area = ",".join(map(str, TEXT_AREA))
        prog, fifo = self.shell(s, ["--no-fade", "--text-area", area],
                                'until read x < "$GO"; do :; done; echo "text Loading modules" >&$SPLASH_FD; until read x < "$GO"; do :; done; exit 5')
        g, before = self.settled_window(s, prog)
        start = time.monotonic()
        self.go(fifo)
        after = before
        while after.rgb == before.rgb and time.monotonic() - start < 10:
            after = s.x.image(g.x, g.y, g.width, g.height)
        took = time.monotonic() - start
        self.assertNotEqual(after.rgb, before.rgb, "the text never showed")
        self.assertLess(took, 2.0)  # a loose bound: the latency itself is scripts/bench's to measure
        s.wait_until_still(g, program=prog)
        changed = changed_pixels(before, s.x.image(g.x, g.y, g.width, g.height))
        self.assertGreater(len(changed), 50)
        self.assertEqual([p for p in changed if not inside(TEXT_AREA, *p)], [])
        self.close_by_click(s, g)
        self.go(fifo)
        self.expect_exit(prog, 5)

    def test_progress_fills_exactly_the_expected_pixels(self):
        s = self.session()
        x0, y0, w, h = BAR_AREA
        options = ["--no-fade", "--progress-area", ",".join(map(str, BAR_AREA)), "--progress-color", "#FF0000"]
        stay = "@%d" % (4000 * self.slow)
        shots = []
        # The same run without the line and with it (both builds: the launchee writes to the channel).
        for items in ([stay], ["progress 40", stay]):
            prog = self.notifier(s, options, 6, items)
            g, shot = self.settled_window(s, prog)
            shots.append(shot)
            self.close_by_click(s, g)
            self.expect_exit(prog, 6)
        before, after = shots
        filled = w * 40 // 100
        for y in range(g.height):
            for x in range(g.width):
                was, now = before.pixel(x, y), after.pixel(x, y)
                if not inside(BAR_AREA, x, y):
                    self.assertEqual(now, was, (x, y))
                elif x < x0 + filled:
                    self.assertEqual(now, (255, 0, 0), (x, y))
                else:
                    self.assertNotEqual(now, (255, 0, 0), (x, y))
                    self.assertGreaterEqual(now[0], was[0], (x, y))  # the track: red over the picture

    def test_ready_closes_it_and_the_command_runs_on(self):
        s = self.session(compositor=False)
        prog, fifo = self.shell(s, [], 'echo ready >&$SPLASH_FD; until read x < "$GO"; do :; done; exit 3')
        s.wait_for_no_window(SPLASH, timeout=30)
        self.assertTrue(prog.running(), prog.output())
        self.go(fifo)
        self.expect_exit(prog, 3)

    def test_wait_for_ready_ignores_the_window_and_ready_closes_it(self):
        s = self.session(compositor=False)
        if self.wine:
            self.skipTest("shell commands are the native build's")
        launchee = os.environ["SPLASH_E2E_LAUNCHEE"]
        script = '"$LAUNCHEE" window 0 60000 0 app-window & until read x < "$GO"; do :; done; echo ready >&$SPLASH_FD; ' \
                 'sleep 1; kill $!; exit 4'
        for number, options in enumerate((["--wait-for", "ready"], [])):
            with self.subTest(options=options):
                # A FIFO of each case's own: a case that fails leaves its command reading no other's.
                fifo = os.path.join(s.tmp, "ready-%d.go" % number)
                os.mkfifo(fifo)
                prog = self.splash(s, options + ["--", "/bin/sh", "-c", script],
                                   env={"GO": fifo, "LAUNCHEE": launchee}, name="ready-%d" % number)
                s.wait_for_window("app-window", timeout=30, program=prog)
                if options:
                    s.wait_for_window(SPLASH, timeout=30, program=prog)
                    self.assertTrue(s.stays_open(prog, 1.0))
                    self.assertTrue(any(s.geometry(w).viewable for w in s.find_windows(SPLASH)),
                                    "the window closed the splash")
                    self.go(fifo)  # the ready line
                s.wait_for_no_window(SPLASH, timeout=10)
                if not options:
                    self.go(fifo)  # the ready line, after the window closed it: nothing to do
                self.expect_exit(prog, 4)

    def test_bad_lines_change_nothing_and_a_flood_leaves_it_responsive(self):
        s = self.session(compositor=False)
        script = r"""
            { head -c 1048576 /dev/zero | tr '\0' x; echo
              printf 'text \377\376 broken\n'; printf 'text a\0b\n'; printf '\0\0\0\n'
              echo 'progress 1e9'; echo 'progress abc'; echo 'hello'; echo 'ready now'
              i=0; while [ $i -lt 100000 ]; do echo "text line $i"; echo "progress $((i % 101))"; i=$((i+1)); done
            } >&$SPLASH_FD &
            until read x < "$GO"; do :; done
            # A grandchild writing after the splash has gone, while the command runs.
            # Unread, its 300 KB would fill the pipe and hold the command here for ever.
            ( i=0; while [ $i -lt 20000 ]; do echo "text late $i"; i=$((i+1)); done >&$SPLASH_FD )
            exit 6"""
        prog, fifo = self.shell(s, ["--no-fade"], script)
        g = s.geometry(s.wait_for_window(SPLASH, timeout=30, program=prog))
        time.sleep(0.5)  # the flood under way
        start = time.monotonic()
        s.click(g.x + g.width // 2, g.y + g.height // 2)
        s.wait_for_no_window(SPLASH, timeout=10)
        self.assertLess(time.monotonic() - start, 2.0)  # loose: a click is never stuck behind the lines
        self.go(fifo)
        self.expect_exit(prog, 6)
        out = prog.output()
        for kind in ("longer than", "progress lines", "not text, progress or ready", "ready lines"):
            self.assertEqual(out.count(kind), 1, "%r in:\n%s" % (kind, out))

    def test_the_command_closing_its_end_at_once_changes_nothing(self):
        s = self.session(compositor=False)
        prog, fifo = self.shell(s, ["--timeout", "0"], 'eval "exec $SPLASH_FD>&-"; until read x < "$GO"; do :; done; exit 9')
        s.wait_for_window(SPLASH, timeout=30, program=prog)
        self.assertTrue(s.stays_open(prog, 0.5))
        self.go(fifo)
        s.wait_for_no_window(SPLASH, timeout=10)
        self.expect_exit(prog, 9)

    def test_the_channel_is_one_digit_descriptor_and_notify_writes_to_it(self):
        s = self.session(compositor=False)
        # The write end is the only pipe the command gets: the read end stays the splash's.
        script = 'case "$SPLASH_FD" in [3-9]) ;; *) exit 20;; esac; ' \
                 'ls -l /proc/$$/fd > "$FDS"; ' \
                 '"$PROGRAM" --notify text "from notify" || exit 21; until read x < "$GO"; do :; done; ' \
                 '"$PROGRAM" --notify ready || exit 22; until read x < "$GO"; do :; done; exit 0'
        fds = os.path.join(s.tmp, "fds.txt")
        prog, fifo = self.shell(s, [], script, env={"PROGRAM": self.program, "FDS": fds})
        s.wait_for_window(SPLASH, timeout=30, program=prog)
        self.go(fifo)  # the ready line
        s.wait_for_no_window(SPLASH, timeout=30)
        self.assertTrue(prog.running(), prog.output())
        with open(fds) as f:
            self.assertEqual(f.read().count("pipe:"), 1)
        self.go(fifo)
        self.expect_exit(prog, 0)

    def test_notify_outside_a_splash_does_nothing_and_exits_0(self):
        s = self.session(compositor=False)
        for env in ({}, {"SPLASH_DISABLE": "1", "SPLASH_FD": "1", "SPLASH_PIPE": r"\\.\pipe\nothing"},
                    {"SPLASH_FD": "7", "SPLASH_PIPE": r"\\.\pipe\splash-none"}, {"SPLASH_FD": "x"}):
            for args in (["text", "hello"], ["progress", "40"], ["ready"]):
                with self.subTest(env=env, args=args):
                    prog = self.splash(s, ["--notify"] + args, env=env, name="notify")
                    self.expect_exit(prog, 0)
                    self.assertEqual(prog.output().strip(), "")
        prog = self.splash(s, ["--notify", "progress", "abc"], name="bad")
        self.expect_exit(prog, 2)


if __name__ == "__main__":
    unittest.main()
