#!/usr/bin/python3
"""Round trips through the Wayland relay against direct ones, on a private headless weston with XWayland:

    relay_bench.py SPLASH WAYLAND_CLIENT OUT_FILE [ROUNDS [PASSTHROUGH]]

Each round runs the test client (tests/e2e/wayland_client) once directly and once as the splash's command,
and with PASSTHROUGH (tests/bench/wayland/passthrough.c) once through that bare forwarding process, the
floor any relay in a process of its own has; the order turns from round to round. Each run times
ROUNDTRIPS (default 500) wl_display_roundtrip calls and gives their median; then the
client draws FRAMES (default 60) frames through the relay, each on a shared-memory pool of its own (a
descriptor passed each time), every one waited for until the compositor has shown it. OUT_FILE gets one
"direct_us=D relay_us=R" line a round (with " passthrough_us=P") and "frames=N shown=M status=S". Exit 77 without weston."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
from splashtest.compositor import Compositor  # noqa: E402


def median_us(output):
    for line in output.splitlines():
        if line.startswith("roundtrip_us "):
            return float(line.split()[1])
    raise RuntimeError("no round-trip figure in: " + output)


def main(splash, client, out, rounds="15", passthrough=None):
    roundtrips = os.environ.get("RELAY_BENCH_ROUNDTRIPS", "500")
    frames = int(os.environ.get("RELAY_BENCH_FRAMES", "60"))
    folder = tempfile.mkdtemp(prefix="relay-bench-")
    compositor = Compositor("weston")
    try:
        env = compositor.start(folder)
    except unittest.SkipTest as e:
        print("relay bench skipped:", e)
        return 77
    try:
        times = [client, "--roundtrips", roundtrips, "--no-window"]

        def run(args, its_env=env):
            done = subprocess.run(args, env=its_env, capture_output=True, text=True, timeout=120)
            return median_us(done.stdout)

        def through_passthrough():
            # A fresh one each time, as the splash starts a fresh relay: the same life, so the same
            # placement by the scheduler.
            socket = os.path.join(env["XDG_RUNTIME_DIR"], "passthrough")
            real = os.path.join(env["XDG_RUNTIME_DIR"], env["WAYLAND_DISPLAY"])
            bare = subprocess.Popen([passthrough, socket, real], stdout=subprocess.PIPE, text=True)
            try:
                if bare.stdout.readline().strip() != "ready":
                    raise RuntimeError("the passthrough did not start")
                return run(times, dict(env, WAYLAND_DISPLAY="passthrough"))
            finally:
                bare.kill()
                bare.wait()

        runs = {"direct": lambda: run(times), "relay": lambda: run([splash, "--no-fade", "--"] + times)}
        if passthrough:
            runs["passthrough"] = through_passthrough
        names = sorted(runs)
        with open(out, "w") as f:
            for n in range(int(rounds)):
                got = {name: runs[name]() for name in names[n % len(names):] + names[:n % len(names)]}
                line = " ".join("%s_us=%.2f" % (name, got[name]) for name in ("direct", "passthrough", "relay")
                                if name in got)
                print("  " + line)
                f.write(line + "\n")
            drawn = subprocess.run([splash, "--no-fade", "--", client, "--frames", str(frames)], env=env,
                                   capture_output=True, text=True, timeout=120)
            shown = 0
            for line in drawn.stdout.splitlines():
                if line.startswith("frames "):
                    shown = int(line.split()[1])
            line = "frames=%d shown=%d status=%d" % (frames, shown, drawn.returncode)
            print("  " + line + ("" if drawn.returncode == 0 else " " + drawn.stderr.strip()))
            f.write(line + "\n")
    finally:
        compositor.stop()
        subprocess.run(["rm", "-rf", folder])
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
