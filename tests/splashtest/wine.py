"""Wine for the Windows build: the environment it runs in, whether it runs a 32-bit program here,
and the prefix setting that lets keys reach a window without a window manager.

SPLASH_E2E_RUNNER is the command put before a Windows program (e.g. "wine"), SPLASH_E2E_PROBE a
Windows program exiting with 42, SPLASH_E2E_PROBE_TIMEOUT how long its first run may take."""
import os
import shlex
import subprocess
import unittest

from . import procs
from .xvfb import require

PROBE_EXIT = 42


def environment(base=None, **extra):
    """base (default: this process's environment) with Wine quiet and without Mono or Gecko install
    dialogs when it makes a prefix; extra overrides."""
    env = dict(os.environ if base is None else base)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env.update(extra)
    return env


def runner_from_env():
    """The command the environment puts before the program (empty for a native one)."""
    return shlex.split(os.environ.get("SPLASH_E2E_RUNNER", ""))


def is_wine(runner):
    return bool(runner) and os.path.basename(runner[0]) == "wine"


def _run(command, env, log, timeout):
    """The exit code of command, or a text saying it did not end in time (it is stopped then)."""
    proc = procs.spawn(command, env, log)
    try:
        code = proc.wait(timeout=timeout)
        procs.forget(proc)
        return code
    except subprocess.TimeoutExpired:
        procs.stop(proc)
        return "none within %.0f s" % timeout


_probed = {}
_unmanaged = set()


def require_runner(runner, probe, env, folder):
    """Skips unless runner can run probe (a program exiting with 42), e.g. wine and a 32-bit exe;
    asked once per process. Under Wine also makes its windows unmanaged (see make_unmanaged)."""
    if not runner:
        return
    require(runner[0])
    key = (tuple(runner), probe)
    if key not in _probed:
        # Wine under emulation makes its prefix slowly the first time.
        timeout = float(os.environ.get("SPLASH_E2E_PROBE_TIMEOUT", "300"))
        log = os.path.join(folder, "probe.log")
        code = _run(list(runner) + [probe], env, log, timeout)
        output = procs.read_log(log, tail=600)
        _probed[key] = (code == PROBE_EXIT, output or "exit code %s" % code)
    ok, output = _probed[key]
    if not ok:
        raise unittest.SkipTest("%s can't run a 32-bit Windows program here (scripts/wine-setup may fix it): %s"
                                % (" ".join(runner), output.strip() or "no output"))
    if is_wine(runner):
        make_unmanaged(runner, env, folder)


def make_unmanaged(runner, env, folder):
    """Sets Wine's X11 driver option Managed=N in the prefix, once per process.

    Wine hands an activated window to the window manager, which is to give it the keyboard focus;
    these sessions have none, so keys would go nowhere. Unmanaged, a window is override-redirect and
    Wine gives it the focus itself when the program activates it."""
    if tuple(runner) in _unmanaged:
        return
    log = os.path.join(folder, "reg.log")
    code = _run(list(runner) + ["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                env, log, 300)
    if code != 0:
        raise RuntimeError("setting Wine's Managed=N failed (exit %s): %s" % (code, procs.read_log(log, tail=600)))
    _unmanaged.add(tuple(runner))
