#!/usr/bin/python3
"""Runs a test program of the Windows build under its emulator on a private X server:

    run_emulated.py [--timeout SECONDS] EMULATOR [ARGS...] -- PROGRAM [ARGS...]

Exits with the program's exit code, 77 (skipped) when the emulator is not installed. Wine creates
no window without a display, so the program gets a private Xvfb when there is one. Its output goes
through a file, not a pipe: Wine processes it starts (wineserver, services) inherit its standard
handles and may outlive it, and a pipe held open by them would keep ctest waiting.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def run(command, env, timeout):
    with tempfile.TemporaryFile() as log:
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            harness._stop(proc)
            code = None
        log.seek(0)
        sys.stdout.write(log.read().decode(errors="replace"))
    if code is None:
        print("run_emulated: %s still running after %.0f s; stopped" % (" ".join(command), timeout))
        return 1
    return code


def main(args):
    timeout = 840.0
    if args[:1] == ["--timeout"]:
        timeout = float(args[1])
        args = args[2:]
    if "--" not in args:
        print("usage: run_emulated.py [--timeout SECONDS] EMULATOR [ARGS...] -- PROGRAM [ARGS...]")
        return 2
    cut = args.index("--")
    runner, command = args[:cut], args[cut + 1:]
    if runner and shutil.which(runner[0]) is None:
        print("run_emulated: skipped: %s is not installed" % runner[0])
        return 77
    session = harness.Session(desktop=None)
    try:
        session.start()
        env = session.env()
    except unittest.SkipTest as e:
        session.close()
        session = None
        env = dict(os.environ)
        env.setdefault("WINEDEBUG", "-all")
        print("run_emulated: no private X server (%s); windows need DISPLAY=%s" % (e, env.get("DISPLAY", "")))
    try:
        return run(runner + command, env, timeout)
    finally:
        if session:
            session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
