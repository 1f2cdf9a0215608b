#!/usr/bin/python3
"""The table of ratios scripts/bench ends with:

    bench_table.py FOLDER

FOLDER holds startup-plain.txt and startup-compositor.txt (tests/bench/startup/firstpixel.c's
output; a missing one was skipped), push.json (Google Benchmark's JSON output of push_bench) and
embed.txt (GNU time's seconds for the embedding step), launch-*.txt
(tests/bench/launch/closelatency.c's lines, one a run), announce.txt (firstwindow.c's output;
missing when zenity was not there), text-*.txt (textlatency.c's lines, one an update), close.txt
(tests/bench/picture/closetime.sh's lines, one a run) and relay.txt
(tests/bench/wayland/relay_bench.py's lines: a round's direct, bare-forwarded and relayed medians, then the
frames drawn through the relay)."""
import json
import os
import sys


def startup(folder, mode):
    """The reference's and the program's rows of one start-up run, or None when it was skipped."""
    path = os.path.join(folder, "startup-%s.txt" % mode)
    if not os.path.exists(path):
        return None
    rows = {}
    with open(path) as f:
        for line in f:
            fields = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
            if "role" in fields:
                rows[fields["role"]] = fields
    return rows["reference"], rows["test"]


def startup_rows(folder):
    table = []
    for mode, name in (("plain", "no compositor"), ("compositor", "xcompmgr")):
        pair = startup(folder, mode)
        if not pair:
            table.append(("first pixel and peak RSS, %s" % name, "", "skipped", "", ""))
            continue
        ref, test = pair
        for stat in ("min", "median"):
            key = "first_pixel_%s_ms" % stat
            r, t = float(ref[key]), float(test[key])
            table.append(("first pixel, %s, %s" % (name, stat), "%.1f ms" % r, "%.1f ms" % t, "%.2f" % (t / r),
                          "<= 1.0"))
        r, t = float(ref["maxrss_median_kb"]), float(test["maxrss_median_kb"])
        table.append(("peak RSS, %s, median" % name, "%.0f KB" % r, "%.0f KB" % t, "%.2f" % (t / r), "<= 1.1"))
    return table


def push_rows(folder):
    with open(os.path.join(folder, "push.json")) as f:
        benchmarks = json.load(f)["benchmarks"]
    table = []
    for case, target in (("x11_shm", "<= 1 ms"), ("x11_putimage", ""), ("headless", "")):
        runs = [b for b in benchmarks if b["name"].startswith("push/%s/" % case) and b.get("run_type") == "iteration"
                and "median_us" in b]
        if not runs:
            table.append(("push 301x301, %s" % case, "", "skipped", "", target))
            continue
        medians = sorted(b["median_us"] for b in runs)
        us = medians[len(medians) // 2]
        ratio = "%.2f" % (us / 1000) if target else ""  # against the 1 ms budget, not a reference
        table.append(("push 301x301, %s, median" % case, "", "%.0f us" % us, ratio, target))

    # A fade step on a compositor should cost the same at any size: the large picture's against the small one's.
    def step_us(name):
        medians = sorted(b["median_us"] for b in benchmarks if b["name"].startswith("fade_step/%s/" % name)
                         and b.get("run_type") == "iteration" and "median_us" in b)
        return medians[len(medians) // 2] if medians else None

    small, large = step_us("compositor/301"), step_us("compositor/8192")
    if small and large:
        table.append(("fade step on xcompmgr, 8192x8192 against 301x301, median", "%.0f us" % small,
                      "%.0f us" % large, "%.2f" % (large / small), "about 1"))
    else:
        table.append(("fade step on xcompmgr, 8192x8192 against 301x301", "", "skipped", "", "about 1"))
    return table


def announce_rows(folder):
    """zenity's first window through the splash against alone, and the splash's processor time while waiting."""
    path = os.path.join(folder, "announce.txt")
    if not os.path.exists(path):
        return [("announced program's first window", "", "skipped", "", "<= 1.03")]
    values = {}
    with open(path) as f:
        for line in f:
            fields = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
            if "case" in fields:
                values[fields["case"]] = float(fields["first_window_median_ms"])
            elif "waiting_cpu_ms" in fields:
                values["cpu"] = (float(fields["waiting_cpu_ms"]), float(fields["over_ms"]))
    alone, splash = values["alone"], values["splash"]
    table = [("announced program's first window (zenity), median", "%.1f ms" % alone, "%.1f ms" % splash,
              "%.3f" % (splash / alone), "<= 1.03")]
    cpu, over = values["cpu"]
    table.append(("splash CPU while it waits, per %.1f s" % (over / 1000), "", "%.0f ms" % cpu, "", "0"))
    return table


def embed_rows(folder):
    with open(os.path.join(folder, "embed.txt")) as f:
        seconds = float(f.read().split()[-1])
    # Against a 3 s budget, not a reference.
    return [("embed 10 MB picture", "", "%.2f s" % seconds, "%.2f" % (seconds / 3), "<= 3 s")]


def launch_rows(folder):
    table = []
    for mode, name in (("plain", "no compositor"), ("compositor", "xcompmgr"), ("wine", "Wine, xcompmgr")):
        path = os.path.join(folder, "launch-%s.txt" % mode)
        if not os.path.exists(path):
            continue
        with open(path) as f:
            ms = sorted(float(line.split("=", 1)[1]) for line in f if line.startswith("latency_ms="))
        if not ms:
            table.append(("window to fade-out, %s" % name, "", "no figure", "", "<= 50 ms"))
            continue
        median = ms[len(ms) // 2]
        # Against the 50 ms budget, not a reference.
        table.append(("window to fade-out, %s, median of %d" % (name, len(ms)), "", "%.1f ms" % median,
                      "%.2f" % (median / 50), "<= 50 ms"))
    return table


def text_rows(folder):
    table = []
    for mode, name in (("plain", "no compositor"), ("compositor", "xcompmgr")):
        path = os.path.join(folder, "text-%s.txt" % mode)
        if not os.path.exists(path):
            continue
        with open(path) as f:
            ms = sorted(float(line.split("=", 1)[1]) for line in f if line.startswith("latency_ms="))
        if not ms:
            table.append(("text update to screen, %s" % name, "", "no figure", "", "<= 20 ms"))
            continue
        median = ms[len(ms) // 2]
        # Against the 20 ms budget, not a reference.
        table.append(("text update to screen, %s, median of %d" % (name, len(ms)), "", "%.1f ms" % median,
                      "%.2f" % (median / 20), "<= 20 ms"))
    return table


def close_rows(folder):
    """The close of an 8192x8192 --picture with its fade-out against the built-in picture's."""
    path = os.path.join(folder, "close.txt")
    ms = {"builtin": [], "picture": []}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                fields = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
                if fields.get("case") in ms and "close_ms" in fields:
                    ms[fields["case"]].append(float(fields["close_ms"]))
    if not ms["builtin"] or not ms["picture"]:
        return [("close with fades, 8192x8192 picture, xcompmgr", "", "no figure", "", "<= 1 s")]
    median = lambda v: sorted(v)[len(v) // 2]
    b, p = median(ms["builtin"]), median(ms["picture"])
    # Against the 1 s budget; the built-in picture's close is there to compare.
    return [("close with fades, 8192x8192 picture vs built-in, xcompmgr, median of %d" % len(ms["picture"]),
             "%.0f ms" % b, "%.0f ms" % p, "%.2f" % (p / 1000), "<= 1 s")]


def relay_rows(folder):
    path = os.path.join(folder, "relay.txt")
    if not os.path.exists(path):
        return [("Wayland round trip through the relay", "", "skipped", "", "<= 1.3")]
    direct, relayed, bare, frames = [], [], [], None
    with open(path) as f:
        for line in f:
            fields = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
            if "direct_us" in fields:
                direct.append(float(fields["direct_us"]))
                relayed.append(float(fields["relay_us"]))
                if "passthrough_us" in fields:
                    bare.append(float(fields["passthrough_us"]))
            elif "frames" in fields:
                frames = fields
    median = lambda v: sorted(v)[len(v) // 2]
    d, r = median(direct), median(relayed)
    table = [("Wayland round trip, relay vs direct, median of %d" % len(direct), "%.1f us" % d, "%.1f us" % r,
              "%.2f" % (r / d), "<= 1.3")]
    if bare:
        # What a process that only passes the bytes on costs: the floor of any relay of its own.
        b = median(bare)
        table.append(("Wayland round trip, bare forwarding process vs direct", "%.1f us" % d, "%.1f us" % b,
                      "%.2f" % (b / d), "(floor)"))
        table.append(("Wayland round trip, relay vs bare forwarding process", "%.1f us" % b, "%.1f us" % r,
                      "%.2f" % (r / b), ""))
    if frames:
        intact = frames["status"] == "0" and frames["shown"] == frames["frames"]
        table.append(("Wayland frames through the relay", "", "%s of %s shown" % (frames["shown"], frames["frames"]),
                      "", "all" if intact else "all (FAILED: status %s)" % frames["status"]))
    return table


def main(folder):
    table = (startup_rows(folder) + push_rows(folder) + embed_rows(folder) + launch_rows(folder) +
             announce_rows(folder) + text_rows(folder) + close_rows(folder) + relay_rows(folder))
    head = ("benchmark", "reference", "splash", "ratio", "target")
    widths = [max(len(row[i]) for row in table + [head]) for i in range(len(head))]
    print()
    for row in [head] + table:
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main(*sys.argv[1:])
