"""The demo window (tests/e2e/demo) on both builds: where it appears, what it paints, what closes it.

SPLASH_E2E_PROGRAM names the program, SPLASH_E2E_RUNNER what runs it (e.g. "wine"), SPLASH_E2E_PROBE
a Windows program that exits with 42. Point SPLASH_E2E_PROGRAM elsewhere to run the same checks on
another program with a 412x182 "Form1" window.
"""
import os
import unittest

from splashtest.session import Session
from splashtest.wine import runner_from_env
from splashtest.xvfb import SCREEN

TITLE = "Form1"
SIZE = (412, 182)
DESKTOP = (0, 128, 128)
BUTTON_FACE = (240, 240, 240)


class DemoWindow(unittest.TestCase):
    def setUp(self):
        self.program_path = os.environ.get("SPLASH_E2E_PROGRAM")
        if not self.program_path:
            self.skipTest("SPLASH_E2E_PROGRAM is not set")
        self.runner = runner_from_env()
        self.session = Session(desktop=DESKTOP)
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.session.require_runner(self.runner, os.environ.get("SPLASH_E2E_PROBE", ""))
        self.program = None

    def tearDown(self):
        # unittest keeps the outcome of the test that just ran here.
        if not getattr(self._outcome, "success", True):
            self.session.save_artifacts(self.id(), self.program)

    def start(self):
        self.program = self.session.run([self.program_path], self.runner)
        wid = self.session.wait_for_window(TITLE, program=self.program)
        return self.session.geometry(wid)

    def assertClosesWith(self, action):
        g = self.start()
        action(g)
        self.assertEqual(self.program.wait(timeout=20), 0, self.program.output())
        self.session.wait_for_no_window(TITLE)

    def test_window_is_borderless_and_centred_on_the_screen(self):
        g = self.start()
        sw, sh = SCREEN
        self.assertEqual((g.width, g.height), SIZE)
        self.assertEqual((g.x, g.y), ((sw - SIZE[0]) // 2, (sh - SIZE[1]) // 2))

    def test_window_paints_button_face_over_the_desktop(self):
        g = self.start()
        inside = [(g.x, g.y), g.centre(), (g.x + g.width - 1, g.y + g.height - 1)]
        shot = self.session.settled_screenshot({p: BUTTON_FACE for p in inside})
        for x, y in inside:
            self.assertEqual(shot.pixel(x, y), BUTTON_FACE, (x, y))
        for x, y in [(g.x - 1, g.y), (g.x + g.width, g.y + g.height), (5, 5)]:
            self.assertEqual(shot.pixel(x, y), DESKTOP, (x, y))

    def test_keys_that_close(self):
        for keys in ["Escape", "Return", "KP_Enter", "shift+Return"]:
            with self.subTest(keys=keys):
                self.assertClosesWith(lambda g: self.session.key(keys))

    def test_left_click_closes(self):
        self.assertClosesWith(lambda g: self.session.click(*g.centre()))

    def test_other_input_leaves_it_open(self):
        g = self.start()
        self.session.key("a", "space", "F1", "shift+a")
        self.session.click(*g.centre(), button=3)
        self.session.click(5, 5)
        # The click outside went to the desktop, not to the program.
        self.assertEqual(self.session.wait_for_desktop_clicks(1), 1)
        self.assertTrue(self.session.stays_open(self.program, 0.5), self.program.output())
        self.session.key("Escape")
        self.assertEqual(self.program.wait(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
