#!/usr/bin/python3
"""Round trips through the Wayland relay against direct ones, on a private headless weston with XWayland:

    relay_bench.py SPLASH WAYLAND_CLIENT OUT_FILE [ROUNDS]

Each round runs the test client (tests/e2e/wayland_client) once directly and once as the splash's command,
in turn, each timing ROUNDTRIPS (default 500) wl_display_roundtrip calls and giving their median; then the
client draws FRAMES (default 60) frames through the relay, each on a shared-memory pool of its own (a
descriptor passed each time), every one waited for until the compositor has shown it. OUT_FILE gets one
"direct_us=D relay_us=R" line a round and "frames=N shown=M status=S". Exit 77 without weston."""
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


def main(splash, client, out, rounds="15"):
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
        with open(out, "w") as f:
            for _ in range(int(rounds)):
                direct = subprocess.run(times, env=env, capture_output=True, text=True, timeout=120)
                relayed = subprocess.run([splash, "--no-fade", "--"] + times, env=env, capture_output=True,
                                         text=True, timeout=120)
                line = "direct_us=%.2f relay_us=%.2f" % (median_us(direct.stdout), median_us(relayed.stdout))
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
