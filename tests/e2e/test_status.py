"""The command talks to its splash: status text, progress and ready; --text and --notify.

Environment: SPLASH_E2E_PROGRAM (the splash), SPLASH_E2E_RUNNER / SPLASH_E2E_PROBE (Wine for the
Windows build).
"""
import os
import time
import unittest

from splashtest.session import Session
from splashtest.wine import runner_from_env

DESKTOP = (0, 128, 128)
SPLASH = "Form1"
TEXT_AREA = (20, 240, 260, 30)


def changed_pixels(before, after):
    """(x, y) of every pixel that differs between two images of one size."""
    w = before.width
    return {(i // 3 % w, i // 3 // w) for i in range(0, len(before.rgb), 3)
            if before.rgb[i:i + 3] != after.rgb[i:i + 3]}


def inside(area, x, y):
    ax, ay, aw, ah = area
    return ax <= x < ax + aw and ay <= y < ay + ah


class StatusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = os.environ["SPLASH_E2E_PROGRAM"]
        cls.runner = runner_from_env()
        cls.probe = os.environ.get("SPLASH_E2E_PROBE", "")
        cls.wine = bool(cls.runner)
        cls.slow = 3.0 if cls.wine else 1.0

    def session(self, **kw):
        kw.setdefault("desktop", DESKTOP)
        kw.setdefault("compositor", True)
        s = Session(**kw)
        s.__enter__()
        self.addCleanup(s.close)
        s.require_runner(self.runner, self.probe)
        return s

    def splash(self, s, args, env=None, name="splash"):
        prog = s.run([self.program] + args, runner=self.runner, name=name, env=env)
        self.addCleanup(lambda: s.save_artifacts(self.id(), prog) if self._failed() else None)
        return prog

    def _failed(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return bool(result and (result.failures or result.errors))

    def expect_exit(self, prog, code, timeout=None):
        got = prog.wait(timeout=timeout or 30 * self.slow)
        self.assertEqual(got, code, "exit code %s; output:\n%s" % (got, prog.output()))

    def settled_window(self, s, prog):
        """The splash's geometry and its pixels on the screen once its fade-in is over."""
        g = s.geometry(s.wait_for_window(SPLASH, timeout=30 * self.slow, program=prog))
        s.wait_until_still(g, program=prog, timeout=60 * self.slow)
        return g, s.x.image(g.x, g.y, g.width, g.height)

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
