"""Processes started in their own process group, so that stopping one stops its children too.

Every process started here is also stopped when the Python process exits, whatever the tests did."""
import atexit
import os
import signal
import subprocess

_live = []


def spawn(args, env, log=None, **popen):
    """Starts args with stdin closed and stdout and stderr into the file log (or nowhere)."""
    out = open(log, "wb") if log else subprocess.DEVNULL
    try:
        proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True, **popen)
    finally:
        if log:
            out.close()
    _live.append(proc)
    return proc


def adopt(proc):
    """Has a process started elsewhere stopped at exit too."""
    _live.append(proc)
    return proc


def stop(proc, grace=3.0):
    """Ends proc's process group: politely, then after grace seconds by force."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            proc.terminate()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                proc.kill()
            proc.wait()
    forget(proc)


def forget(proc):
    """No longer stops proc at exit (it has ended)."""
    if proc in _live:
        _live.remove(proc)


def read_log(path, tail=None):
    try:
        with open(path, "rb") as f:
            text = f.read().decode(errors="replace")
    except OSError:
        return ""
    return text[-tail:] if tail else text


@atexit.register
def _stop_leftovers():
    for proc in reversed(list(_live)):
        stop(proc, grace=1.0)
