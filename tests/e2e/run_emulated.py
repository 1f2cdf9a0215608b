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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from splashtest import procs, wine  # noqa: E402
from splashtest.xvfb import Xvfb  # noqa: E402


def run(command, env, timeout):
    with tempfile.NamedTemporaryFile() as log:
        proc = procs.spawn(command, env, log.name)
        try:
            code = proc.wait(timeout=timeout)
            procs.forget(proc)
        except subprocess.TimeoutExpired:
            procs.stop(proc)
            code = None
        sys.stdout.write(procs.read_log(log.name))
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
    server = Xvfb()
    with tempfile.TemporaryDirectory(prefix="splash-emulated-") as folder:
        try:
            env = wine.environment(DISPLAY=server.start(os.path.join(folder, "xvfb.log")))
        except unittest.SkipTest as e:
            env = wine.environment()
            print("run_emulated: no private X server (%s); windows need DISPLAY=%s" % (e, env.get("DISPLAY", "")))
        try:
            return run(runner + command, env, timeout)
        finally:
            server.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
