#!/usr/bin/python3
"""Soak runs of the X11 program on a private Xvfb with a compositor.

    soak.py valgrind PROGRAM [SUPPRESSIONS]   one whole run (start, fade-in, Escape, fade-out, exit)
                                              under valgrind: no invalid access, no definite or
                                              indirect leak
    soak.py repeat PROGRAM COUNT              COUNT runs in a row under one X server, closed in
                                              turn by a click on the picture's opaque centre and
                                              by Escape; every run must exit 0
    soak.py killed PROGRAM COUNT              COUNT runs, each killed (SIGTERM or SIGKILL) at a random
                                              moment of its start-up; none may leave a shared-memory
                                              segment behind (SPLASH_SOAK_KILLS: another COUNT)
    soak.py quick-starts PROGRAM COUNT        COUNT runs in front of a command that ends at once,
                                              with no XAUTHORITY, so that each run looks its
                                              credentials up in HOME while it opens its connections:
                                              every run must exit 0 and say nothing
                                              (SPLASH_SOAK_STARTS: another COUNT)
    soak.py server-dies PROGRAM COUNT         COUNT runs, each on its own X server, which is killed
                                              at a random moment of the fade-out: the program must
                                              say it lost the display and exit 1
    soak.py launcher-server-dies PROGRAM COUNT
                                              the same in front of a command, the server killed at a
                                              random moment of the command's run: the program must
                                              wait for the command and exit with its status
    soak.py launcher-killed PROGRAM COUNT     COUNT runs in front of a command, each sent SIGTERM at
                                              a random moment of start-up: the command (and what it
                                              started) must end with it, no segment left behind

Exit 0 on success, 1 on a failure, 77 when something it needs is not installed.
"""
import os
import random
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from splashtest.session import Session  # noqa: E402
from splashtest.xvfb import require  # noqa: E402

DESKTOP = (58, 110, 165)


def covered(pixel):
    return pixel != DESKTOP


def uncovered(pixel):
    return pixel == DESKTOP


def wait_until_shown(s, wid, prog, timeout):
    """Waits until the picture covers the window's centre, so input lands on an opaque pixel."""
    g = s.geometry(wid)
    s.wait_for_pixel(g.centre(), covered, prog, timeout)
    return g


def run_valgrind(program, suppressions=None):
    require("valgrind")
    artifacts = os.environ.get("SPLASH_SOAK_ARTIFACTS", os.path.dirname(os.path.abspath(program)))
    os.makedirs(artifacts, exist_ok=True)
    report_path = os.path.join(artifacts, "valgrind-report.txt")
    command = ["valgrind", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect", "--error-exitcode=1",
               "--show-leak-kinds=definite,indirect", "--log-file=" + report_path]
    if suppressions:
        command.append("--suppressions=" + suppressions)
    with Session(desktop=DESKTOP, compositor=True) as s:
        prog = s.run(command + [program])
        # valgrind runs the program some twenty times slower: generous waits.
        wid = s.wait_for_window("Form1", timeout=240, program=prog)
        wait_until_shown(s, wid, prog, timeout=240)
        s.key("Escape")
        code = prog.wait(timeout=240)
        output = prog.output()
    report = open(report_path, errors="replace").read()
    summary = [line for line in report.splitlines()
               if "ERROR SUMMARY" in line or "definitely lost" in line or "indirectly lost" in line]
    print("\n".join(summary))
    if code != 0:
        print("soak: the program under valgrind exited %d (1: valgrind found errors or leaks); report in %s"
              % (code, report_path))
        print(report[-6000:])
        print(output[-2000:])
        return 1
    print("soak: valgrind found no invalid access and no definite or indirect leak; report in " + report_path)
    return 0


def run_repeat(program, count):
    count = int(count)
    failures = []
    started = time.monotonic()
    with Session(desktop=DESKTOP, compositor=True) as s:
        g = None
        for i in range(count):
            prog = s.run([program], name="run%d" % i)
            by_click = i % 2 == 0
            try:
                if g is None:
                    g = wait_until_shown(s, s.wait_for_window("Form1", timeout=60, program=prog), prog, timeout=60)
                else:
                    # Every run puts the window in the same place: watching its centre is enough, and
                    # much cheaper than looking it up by title each time.
                    s.wait_for_pixel(g.centre(), covered, prog, timeout=60)
                if by_click:
                    # Off the window first: xdotool's synchronous move waits for a motion that never
                    # comes when the pointer is already at the target.
                    s.move_pointer(0, 0)
                    s.desktop_clicks()
                    s.click(*g.centre())
                else:
                    s.key("Escape")
                try:
                    code = prog.wait(timeout=60)
                except TimeoutError as e:
                    # Where did the input go: through to the desktop, or to a window that ignored it?
                    raise TimeoutError("%s\nclicks that reached the desktop: %d; the screen at the centre: %s"
                                       % (e, s.desktop_clicks(), s.pixel(*g.centre()))) from None
                # Faded out completely before it ended: the desktop shows again where it was.
                s.wait_for_pixel(g.centre(), uncovered, timeout=60)
            except (AssertionError, TimeoutError) as e:
                failures.append("run %d (closed by %s): %s" % (i, "click" if by_click else "Escape", e))
                break
            if code != 0:
                failures.append("run %d (closed by %s) exited %d:\n%s" % (i, "click" if by_click else "Escape", code,
                                                                          prog.output()))
                break
            s.discard(prog)
    took = time.monotonic() - started
    if failures:
        print("soak: " + "\n".join(failures))
        return 1
    print("soak: %d runs, closed by a click on the picture and by Escape in turn, each exiting 0, in %.0f s"
          % (count, took))
    return 0


def run_quick_starts(program, count):
    count = int(os.environ.get("SPLASH_SOAK_STARTS", count))
    failures = []
    started = time.monotonic()
    with Session(desktop=DESKTOP) as s:
        env = s.env(HOME=s.tmp)
        env.pop("XAUTHORITY", None)
        for i in range(count):
            run = subprocess.run([program, "--", "true"], env=env, capture_output=True, text=True, timeout=60)
            if run.returncode != 0 or run.stderr:
                failures.append("run %d exited %d:\n%s" % (i, run.returncode, run.stderr))
                break
    if failures:
        print("soak: " + "\n".join(failures))
        return 1
    print("soak: %d starts in front of a command that ended at once, each exiting 0 and saying nothing, in %.0f s"
          % (count, time.monotonic() - started))
    return 0


def segments():
    """{shmid: creator pid} of every SysV shared-memory segment on the machine."""
    listing = subprocess.run(["ipcs", "-m", "-p"], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[0].isdigit() and fields[2].isdigit():
            found[int(fields[0])] = int(fields[2])
    return found


def run_killed(program, count):
    require("ipcs")
    count = int(os.environ.get("SPLASH_SOAK_KILLS", count))
    rng = random.Random(os.environ.get("SPLASH_SOAK_SEED"))
    before, pids, ended = segments(), set(), 0
    with Session(desktop=DESKTOP, compositor=True) as s:
        for i in range(count):
            prog = s.run([program], name="run%d" % i)
            pids.add(prog.proc.pid)
            time.sleep(rng.uniform(0, 0.08))
            if prog.running():
                prog.proc.send_signal(rng.choice([signal.SIGTERM, signal.SIGKILL]))
            else:
                ended += 1
            prog.wait(timeout=30)
            s.discard(prog)
    # Segments of other programs on this machine come and go meanwhile: only ours count.
    left = {shmid: pid for shmid, pid in segments().items() if shmid not in before and pid in pids}
    if left:
        print("soak: %d shared-memory segments outlived their program: %s" % (len(left), left))
        return 1
    print("soak: %d runs killed at random moments of start-up (%d had ended first); no segment left behind"
          % (count, ended))
    return 0


LOST = re.compile(r"^splash: lost the connection to the display :\d+ \(.+\)$", re.M)


def run_server_dies(program, count):
    count, killed, failures = int(count), 0, []
    rng = random.Random(os.environ.get("SPLASH_SOAK_SEED"))
    for i in range(count):
        with Session(desktop=DESKTOP, compositor=False) as s:
            prog = s.run([program], name="run%d" % i)
            wait_until_shown(s, s.wait_for_window("Form1", timeout=60, program=prog), prog, timeout=60)
            # The test's own connection goes first: Xlib would end this script with the server.
            s.x.close()
            s.x = None
            s.key("Escape")
            time.sleep(rng.uniform(0, 0.05))
            if not prog.running():
                continue  # the fade-out was over before the server went
            s.server.stop()
            killed += 1
            try:
                code = prog.wait(timeout=30)
            except TimeoutError as e:
                failures.append("run %d: %s" % (i, e))
                continue
            output = prog.output()
            if code != 1 or not LOST.search(output):
                failures.append("run %d: exit %s, output:\n%s" % (i, code, output))
    if failures:
        print("soak: " + "\n".join(failures))
        return 1
    if killed < count // 2:
        print("soak: only %d of %d runs were still fading out when their server went" % (killed, count))
        return 1
    print("soak: %d of %d runs lost their server during the fade-out; each said so and exited 1" % (killed, count))
    return 0


def command_processes(marker):
    """Pids of the processes whose command line holds marker."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if marker.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


def run_launcher_server_dies(program, count):
    count, failures = int(count), []
    rng = random.Random(os.environ.get("SPLASH_SOAK_SEED"))
    for i in range(count):
        with Session(desktop=DESKTOP, compositor=False) as s:
            done = os.path.join(s.tmp, "done")
            # The test's own connection goes first: Xlib would end this script with the server.
            s.x.close()
            s.x = None
            prog = s.run([program, "--", "sh", "-c", "sleep 1.6; echo > %s; exit 3" % done], name="run%d" % i)
            time.sleep(rng.uniform(0, 1.4))
            s.server.stop()
            try:
                code = prog.wait(timeout=30)
            except TimeoutError as e:
                failures.append("run %d: %s" % (i, e))
                continue
            if code != 3 or not os.path.exists(done):
                failures.append("run %d: exit %s, the command %s; output:\n%s"
                                % (i, code, "had ended" if os.path.exists(done) else "had not ended", prog.output()))
    if failures:
        print("soak: " + "\n".join(failures))
        return 1
    print("soak: %d runs in front of a command lost their server at random moments; each gave the command's "
          "status once it had ended" % count)
    return 0


def run_launcher_killed(program, count):
    require("ipcs")
    count = int(os.environ.get("SPLASH_SOAK_KILLS", count))
    rng = random.Random(os.environ.get("SPLASH_SOAK_SEED"))
    before, pids, failures = segments(), set(), []
    with Session(desktop=DESKTOP, compositor=True) as s:
        for i in range(count):
            # A wrapper and the program it started in the background: both must go with the splash.
            marker = "30.%d%04d" % (os.getpid(), i)  # a sleep of 30 s, its length unique to the run
            prog = s.run([program, "--", "sh", "-c", "sleep %s & wait" % marker], name="run%d" % i)
            pids.add(prog.proc.pid)
            time.sleep(rng.uniform(0, 0.08))
            prog.proc.send_signal(signal.SIGTERM)
            code = prog.wait(timeout=30)
            deadline = time.monotonic() + 5
            while command_processes(marker) and time.monotonic() < deadline:
                time.sleep(0.02)
            left = command_processes(marker)
            for pid in left:
                os.kill(pid, signal.SIGKILL)
            # Ended by the signal before the command started, or with the command's status after it.
            if code not in (-signal.SIGTERM, 128 + signal.SIGTERM) or left:
                failures.append("run %d: exit %s, %d of the command's processes left running; output:\n%s"
                                % (i, code, len(left), prog.output()))
            s.discard(prog)
    left = {shmid: pid for shmid, pid in segments().items() if shmid not in before and pid in pids}
    if left:
        failures.append("%d shared-memory segments outlived their program: %s" % (len(left), left))
    if failures:
        print("soak: " + "\n".join(failures))
        return 1
    print("soak: %d runs in front of a command sent SIGTERM at random moments of start-up; the command and "
          "what it started ended with each, no segment left behind" % count)
    return 0


def main(args):
    try:
        if args[0] == "valgrind":
            return run_valgrind(*args[1:])
        if args[0] == "repeat":
            return run_repeat(*args[1:])
        if args[0] == "killed":
            return run_killed(*args[1:])
        if args[0] == "quick-starts":
            return run_quick_starts(*args[1:])
        if args[0] == "server-dies":
            return run_server_dies(*args[1:])
        if args[0] == "launcher-server-dies":
            return run_launcher_server_dies(*args[1:])
        if args[0] == "launcher-killed":
            return run_launcher_killed(*args[1:])
    except unittest.SkipTest as e:
        print("soak: skipped: %s" % e)
        return 77
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
