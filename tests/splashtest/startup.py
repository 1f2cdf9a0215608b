"""Freedesktop startup notification as a desktop sees it: the messages broadcast on the root window
(ClientMessages of format 8, 20 bytes each, the first of type _NET_STARTUP_INFO_BEGIN, the rest
_NET_STARTUP_INFO, the text ending with a NUL byte), heard on a connection of their own and sent from
a window made for each. Standard library only.

    with StartupListener(":5") as heard:    # before the program that sends
        ...
        msg = heard.wait_for(lambda m: m.kind == "remove", timeout=10)
    send(":5", 'remove: ID="x_TIME0"')
"""
import ctypes
import shlex
import time
from dataclasses import dataclass, field

from . import xlib

CLIENT_MESSAGE = 33
PROPERTY_CHANGE_MASK = 1 << 22


class _Data(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("l", ctypes.c_long * 5)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", _Data)]


@dataclass
class Message:
    kind: str  # new, change, remove, ...
    pairs: dict = field(default_factory=dict)
    text: str = ""


def parse(text):
    """TYPE: KEY=VALUE ... with shell-like quoting, as the protocol's; None for text with no type."""
    kind, colon, rest = text.partition(":")
    if not colon or not kind or " " in kind:
        return None
    pairs = {}
    for word in shlex.split(rest):
        key, eq, value = word.partition("=")
        if eq:
            pairs[key] = value
    return Message(kind, pairs, text)


class StartupListener:
    """Every message broadcast on the root window from its start, put together by sender window."""

    def __init__(self, display):
        self.dpy = xlib.Display(display)
        self.x = self.dpy.x
        self.info = self.dpy.atom("_NET_STARTUP_INFO")
        self.begin = self.dpy.atom("_NET_STARTUP_INFO_BEGIN")
        self.x.XSelectInput(self.dpy.dpy, self.dpy.root, PROPERTY_CHANGE_MASK)
        self.dpy.sync()
        self.partial = {}
        self.heard = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.dpy.close()

    def messages(self):
        """Every message heard so far, in order."""
        self.dpy.sync()
        ev = xlib._XEvent()
        while self.x.XPending(self.dpy.dpy):
            self.x.XNextEvent(self.dpy.dpy, ctypes.byref(ev))
            if ev.type != CLIENT_MESSAGE:
                continue
            cm = ctypes.cast(ctypes.byref(ev), ctypes.POINTER(_XClientMessageEvent)).contents
            if cm.format != 8 or cm.message_type not in (self.info, self.begin):
                continue
            piece = ctypes.string_at(ctypes.addressof(cm.data), 20)
            if cm.message_type == self.begin:
                self.partial[cm.window] = b""
            elif cm.window not in self.partial:
                continue
            text = self.partial[cm.window] + piece.split(b"\0", 1)[0]
            if b"\0" in piece:
                del self.partial[cm.window]
                msg = parse(text.decode("utf-8", errors="replace"))
                if msg:
                    self.heard.append(msg)
            else:
                self.partial[cm.window] = text
        return list(self.heard)

    def wait_for(self, match, timeout, what="a startup notification message"):
        """The first message heard for which match(message) is true."""
        deadline = time.monotonic() + timeout
        while True:
            for m in self.messages():
                if match(m):
                    return m
            if time.monotonic() >= deadline:
                raise TimeoutError("%s: not within %.1f s; heard %s" % (what, timeout,
                                                                       [m.text for m in self.heard]))
            time.sleep(0.02)


def send(display, text):
    """Broadcasts text as one message, from a window made for it."""
    d = xlib.Display(display)
    try:
        x = d.x
        wid = x.XCreateSimpleWindow(d.dpy, d.root, -100, -100, 1, 1, 0, 0, 0)
        raw = text.encode() + b"\0"
        for i in range(0, len(raw), 20):
            ev = xlib._XEvent()
            cm = ctypes.cast(ctypes.byref(ev), ctypes.POINTER(_XClientMessageEvent)).contents
            cm.type, cm.window, cm.format = CLIENT_MESSAGE, wid, 8
            cm.message_type = d.atom("_NET_STARTUP_INFO_BEGIN" if i == 0 else "_NET_STARTUP_INFO")
            ctypes.memmove(ctypes.addressof(cm.data), raw[i:i + 20], len(raw[i:i + 20]))
            x.XSendEvent(d.dpy, d.root, 0, PROPERTY_CHANGE_MASK, ctypes.byref(ev))
        x.XDestroyWindow(d.dpy, wid)
        d.sync()
    finally:
        d.close()
