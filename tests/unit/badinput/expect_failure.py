#!/usr/bin/env python3
"""Runs a variant of the program whose picture is broken and checks that it fails the right way:

    expect_failure.py PROGRAM MESSAGE            the Linux build
    expect_failure.py --wine PROGRAM MESSAGE     the Windows build, under Wine on a private Xvfb

It must exit non-zero, having said MESSAGE (on stderr; under Wine in its error box), within a
minute, and without a sanitizer report. The Linux build runs with no DISPLAY at all: the picture
is refused while the form is read, before anything needs a screen."""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from splashtest import headless  # noqa: E402
from splashtest.session import Session  # noqa: E402
from splashtest.wine import runner_from_env  # noqa: E402

SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:")


def fail(why, output=""):
    print("expect_failure: " + why)
    if output:
        print("--- output ---\n" + output)
    return 1


def run_native(program, message):
    try:
        res = subprocess.run([program], env=headless.environment(), stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return fail("still running after 60 s")
    out = res.stderr.decode(errors="replace") + res.stdout.decode(errors="replace")
    if res.returncode == 0:
        return fail("exited 0", out)
    if message not in out:
        return fail("exit code %d, but the message %r is missing" % (res.returncode, message), out)
    if SANITIZER.search(out):
        return fail("a sanitizer report", out)
    print("expect_failure: exit code %d with %r" % (res.returncode, message))
    return 0


def dismiss(session, box, prog, attempts=10):
    """Presses Return in the error box until the program ends; its exit code.

    Without a window manager nothing gives the box the keyboard focus, and a key pressed while the
    box is still being set up (slow under emulation) is lost: focus it and press again if need be."""
    for _ in range(attempts):
        session.focus(box)
        session.key("Return")
        try:
            return prog.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
    return prog.wait(timeout=10)


def run_wine(program, message):
    runner = runner_from_env() or ["wine"]
    try:
        with Session(desktop=None) as s:
            s.require_runner(runner, os.environ.get("SPLASH_E2E_PROBE", ""))
            # Wine's message box channel logs the text of every error box as the box opens.
            prog = s.run([program], runner=runner, name="variant", env={"WINEDEBUG": "+msgbox"})
            box = s.wait_for_window("splash", timeout=300, program=prog)
            code = dismiss(s, box, prog)
            out = prog.output()
    except unittest.SkipTest as e:
        print("expect_failure: skipped: %s" % e)
        return 77
    if code == 0:
        return fail("exited 0", out[-4000:])
    if message not in out:
        return fail("exit code %d, but the message %r is missing" % (code, message), out[-4000:])
    print("expect_failure: exit code %d with %r" % (code, message))
    return 0


def main(args):
    if args and args[0] == "--wine":
        return run_wine(*args[1:])
    return run_native(*args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
