"""What the end-to-end cases that run the splash in a session share: the program under test (through
Wine for the Windows build), a session over a plain desktop, and the checks on how a run ended."""
import os
import unittest

from splashtest.session import Session
from splashtest.wine import runner_from_env

DESKTOP = (0, 128, 128)


class SplashCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = os.environ["SPLASH_E2E_PROGRAM"]
        cls.runner = runner_from_env()
        cls.probe = os.environ.get("SPLASH_E2E_PROBE", "")
        cls.wine = bool(cls.runner)
        # Wine takes its time to start a program: its waits are longer.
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
