"""Waiting on a condition instead of sleeping a fixed time: as short as the machine allows, as long
as the bound (emulation makes everything many times slower)."""
import time


def wait_until(condition, timeout, what, interval=0.02):
    """The first true value of condition(), polled until timeout seconds; TimeoutError naming what
    was awaited after that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("%s: not within %.1f s" % (what, timeout))
        time.sleep(interval)


def holds_for(condition, seconds, interval=0.02):
    """Whether condition() stays true for the whole period; False as soon as it does not."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            return False
        time.sleep(interval)
    return bool(condition())
