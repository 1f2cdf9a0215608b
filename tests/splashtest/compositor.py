"""A private headless Wayland compositor with XWayland: weston's headless backend, or sway's (run as an
unprivileged user when this is root, since sway refuses root), or mutter --headless under its own D-Bus.

Compositor(kind).start(folder) returns the environment its clients need: XDG_RUNTIME_DIR (a private
folder), WAYLAND_DISPLAY and DISPLAY (its XWayland)."""
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from . import procs

KINDS = ("weston", "sway", "mutter")
SIZE = (1024, 768)


def _wait(what, check, proc, log, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        got = check()
        if got:
            return got
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    raise RuntimeError("%s: %s (log: %s)" % (what, "ended" if proc.poll() is not None else "timed out",
                                             procs.read_log(log, tail=2000)))


class Compositor:
    """kind: weston, sway or mutter; debug gives weston its screenshooter (weston-screenshooter)."""

    def __init__(self, kind, debug=False):
        self.kind, self.debug = kind, debug
        self.proc = None
        self.env = None
        self.runtime = None

    def start(self, folder, timeout=30.0):
        program = {"weston": "weston", "sway": "sway", "mutter": "mutter"}[self.kind]
        if shutil.which(program) is None or shutil.which("Xwayland") is None:
            raise unittest.SkipTest("not installed: %s or Xwayland" % program)
        self.runtime = tempfile.mkdtemp(prefix="xdg-", dir=folder)
        os.chmod(self.runtime, 0o700)
        log = os.path.join(folder, "%s.log" % self.kind)
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.runtime
        getattr(self, "_start_" + self.kind)(env, folder, log, timeout)
        self.env = env
        return dict(env)

    def _start_weston(self, env, folder, log, timeout):
        socket = "wayland-splash-test"
        weston_log = os.path.join(folder, "weston-own.log")
        args = ["weston", "--backend=headless-backend.so", "--socket=" + socket, "--xwayland", "--idle-time=0",
                "--width=%d" % SIZE[0], "--height=%d" % SIZE[1], "--log=" + weston_log]
        if self.debug:
            args.append("--debug")
        self.proc = procs.spawn(args, env, log)

        def display():
            m = re.search(r"xserver listening on display (:\d+)", procs.read_log(weston_log))
            return m and os.path.exists(os.path.join(self.runtime, socket)) and m.group(1)

        env["DISPLAY"] = _wait("weston did not start", display, self.proc, weston_log, timeout)
        env["WAYLAND_DISPLAY"] = socket

    def _start_sway(self, env, folder, log, timeout):
        told = os.path.join(folder, "sway-env")
        config = os.path.join(folder, "sway-config")
        # Run as another user, its XWayland lets this one in (the splash and the tests connect as root).
        let_in = "xhost +si:localuser:root >/dev/null && " if os.geteuid() == 0 else ""
        with open(config, "w") as f:
            f.write("xwayland enable\noutput HEADLESS-1 resolution %dx%d\n" % SIZE +
                    "exec sh -c '%senv > %s.tmp && mv %s.tmp %s'\n" % (let_in, told, told, told))
        env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                   WLR_HEADLESS_OUTPUTS="1")
        args = ["sway", "-c", config]
        if os.geteuid() == 0:
            # sway refuses root: it runs as nobody, in a runtime folder of nobody's.
            user = pwd.getpwnam("nobody")
            os.chown(self.runtime, user.pw_uid, user.pw_gid)
            os.chmod(folder, 0o777)  # where it says its environment
            env["HOME"] = self.runtime
            args = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"] + args
        self.proc = procs.spawn(args, env, log)
        _wait("sway did not start", lambda: os.path.exists(told), self.proc, log, timeout)
        with open(told) as f:
            seen = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        env["WAYLAND_DISPLAY"] = seen["WAYLAND_DISPLAY"]
        env["DISPLAY"] = seen["DISPLAY"]
        if "XAUTHORITY" in seen:
            env["XAUTHORITY"] = seen["XAUTHORITY"]
        for k in ("WLR_BACKENDS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER", "WLR_HEADLESS_OUTPUTS"):
            env.pop(k)
        if "HOME" in os.environ:
            env["HOME"] = os.environ["HOME"]

    def _start_mutter(self, env, folder, log, timeout):
        if shutil.which("dbus-run-session") is None:
            raise unittest.SkipTest("not installed: dbus-run-session")
        socket = "wayland-splash-test"
        told = os.path.join(folder, "mutter-env")
        # mutter starts XWayland for the program it is given, with DISPLAY set: that program says where.
        probe = "env > %s.tmp && mv %s.tmp %s && exec sleep infinity" % (told, told, told)
        args = ["dbus-run-session", "--", "mutter", "--headless", "--wayland", "--virtual-monitor", "%dx%d" % SIZE,
                "--wayland-display", socket, "--", "sh", "-c", probe]
        self.proc = procs.spawn(args, env, log)
        _wait("mutter did not start", lambda: os.path.exists(told), self.proc, log, timeout)
        with open(told) as f:
            seen = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        env["WAYLAND_DISPLAY"] = socket
        env["DISPLAY"] = seen.get("DISPLAY", "")
        if not env["DISPLAY"]:
            raise RuntimeError("mutter gave no DISPLAY: " + procs.read_log(log, tail=2000))
        env["DBUS_SESSION_BUS_ADDRESS"] = seen.get("DBUS_SESSION_BUS_ADDRESS", "")
        if "XAUTHORITY" in seen:
            env["XAUTHORITY"] = seen["XAUTHORITY"]

    def stop(self):
        if self.proc:
            procs.stop(self.proc)
            self.proc = None
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None
