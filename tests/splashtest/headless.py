"""The environment of a program that must run without any display."""
import os

DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY")


def environment(base=None):
    return {k: v for k, v in (os.environ if base is None else base).items() if k not in DISPLAY_VARIABLES}
