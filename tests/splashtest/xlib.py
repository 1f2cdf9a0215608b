"""libX11 through ctypes, for what the tests look at: windows by title, their geometry, the pixels
on the screen, and a desktop window that counts the clicks reaching it. Standard library only."""
import array
import ctypes
import ctypes.util
import sys
from dataclasses import dataclass

_vp, _ul, _int, _uint = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint

BUTTON_PRESS = 4
BUTTON_PRESS_MASK = 1 << 2
IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class _XImage(ctypes.Structure):
    _fields_ = [("width", _int), ("height", _int), ("xoffset", _int), ("format", _int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", _int), ("bitmap_unit", _int),
                ("bitmap_bit_order", _int), ("bitmap_pad", _int), ("depth", _int), ("bytes_per_line", _int),
                ("bits_per_pixel", _int), ("red_mask", _ul), ("green_mask", _ul), ("blue_mask", _ul)]


class _Visual(ctypes.Structure):
    _fields_ = [("ext_data", _vp), ("visualid", _ul), ("class_", _int), ("red_mask", _ul), ("green_mask", _ul),
                ("blue_mask", _ul), ("bits_per_rgb", _int), ("map_entries", _int)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", _int), ("y", _int), ("width", _int), ("height", _int), ("border_width", _int),
                ("depth", _int), ("visual", _vp), ("root", _ul), ("class_", _int), ("bit_gravity", _int),
                ("win_gravity", _int), ("backing_store", _int), ("backing_planes", _ul), ("backing_pixel", _ul),
                ("save_under", _int), ("colormap", _ul), ("map_installed", _int), ("map_state", _int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", _int), ("screen", _vp)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", _int), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(_int, _vp, _vp)


@_ERROR_HANDLER
def _ignore_errors(display, event):
    # Windows of other programs come and go between two requests; the default handler would end
    # this process on the first BadWindow. The calls report the failure themselves.
    return 0


def _load():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    signatures = {
        "XOpenDisplay": (_vp, [ctypes.c_char_p]),
        "XCloseDisplay": (_int, [_vp]),
        "XSetErrorHandler": (_vp, [_ERROR_HANDLER]),
        "XDefaultRootWindow": (_ul, [_vp]),
        "XDefaultScreen": (_int, [_vp]),
        "XDefaultVisual": (ctypes.POINTER(_Visual), [_vp, _int]),
        "XInternAtom": (_ul, [_vp, ctypes.c_char_p, _int]),
        "XGetSelectionOwner": (_ul, [_vp, _ul]),
        "XQueryTree": (_int, [_vp, _ul, ctypes.POINTER(_ul), ctypes.POINTER(_ul),
                              ctypes.POINTER(ctypes.POINTER(_ul)), ctypes.POINTER(_uint)]),
        "XGetWindowProperty": (_int, [_vp, _ul, _ul, ctypes.c_long, ctypes.c_long, _int, _ul, ctypes.POINTER(_ul),
                                      ctypes.POINTER(_int), ctypes.POINTER(_ul), ctypes.POINTER(_ul),
                                      ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]),
        "XGetWindowAttributes": (_int, [_vp, _ul, ctypes.POINTER(_XWindowAttributes)]),
        "XTranslateCoordinates": (_int, [_vp, _ul, _ul, _int, _int, ctypes.POINTER(_int), ctypes.POINTER(_int),
                                         ctypes.POINTER(_ul)]),
        "XGetImage": (ctypes.POINTER(_XImage), [_vp, _ul, _int, _int, _uint, _uint, _ul, _int]),
        "XFree": (_int, [_vp]),
        "XCreateSimpleWindow": (_ul, [_vp, _ul, _int, _int, _uint, _uint, _uint, _ul, _ul]),
        "XSelectInput": (_int, [_vp, _ul, ctypes.c_long]),
        "XMapWindow": (_int, [_vp, _ul]),
        "XStoreName": (_int, [_vp, _ul, ctypes.c_char_p]),
        "XSync": (_int, [_vp, _int]),
        "XPending": (_int, [_vp]),
        "XNextEvent": (_int, [_vp, ctypes.POINTER(_XEvent)]),
        "XSendEvent": (_int, [_vp, _ul, _int, ctypes.c_long, ctypes.POINTER(_XEvent)]),
        "XDestroyWindow": (_int, [_vp, _ul]),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(x, name)
        fn.restype, fn.argtypes = restype, argtypes
    x.XSetErrorHandler(_ignore_errors)
    return x


_x = None


def _lib():
    global _x
    if _x is None:
        _x = _load()
    return _x


@dataclass
class Geometry:
    """A window as xwininfo shows it: outer top-left corner on the screen, inner size."""
    x: int
    y: int
    width: int
    height: int
    viewable: bool
    override_redirect: bool

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2


GONE = Geometry(0, 0, 0, 0, False, False)


def _channel(mask):
    """(shift, bits) of a colour channel's mask."""
    return (mask & -mask).bit_length() - 1 if mask else 0, bin(mask).count("1")


def _widen(value, bits):
    """A channel value of bits bits as 8 bits, its bits repeated: 31 of 5 bits is 255."""
    wide, have = 0, 0
    while have < 8 and bits:
        wide, have = wide << bits | value, have + bits
    return wide >> (have - 8) if bits else 0


_RGB16 = {}


def _rgb16_table(channels):
    """Every 16-bit pixel value's (r, g, b) bytes, for channels [(shift, bits)] * 3."""
    key = tuple(channels)
    if key not in _RGB16:
        _RGB16[key] = [bytes(_widen((p >> s) & ((1 << b) - 1), b) for s, b in channels) for p in range(1 << 16)]
    return _RGB16[key]


class Image:
    """Screen pixels: pixel(x, y) gives (r, g, b), x and y from the image's own top-left corner.
    bits holds how many bits of red, green and blue the screen keeps; a colour of fewer bits is
    given with its bits repeated (5-bit 31 as 255)."""

    def __init__(self, width, height, rgb, bits=(8, 8, 8)):
        self.width, self.height, self.rgb, self.bits = width, height, rgb, tuple(bits)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def shown(self, rgb):
        """The colour rgb (8 bits a channel) as this screen shows it: the top bits of each channel."""
        return tuple(_widen(c >> (8 - b), b) for c, b in zip(rgb, self.bits))

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.rgb)


class Display:
    """One connection to an X server."""

    def __init__(self, name):
        self.x = _lib()
        self.dpy = self.x.XOpenDisplay(name.encode())
        if not self.dpy:
            raise RuntimeError("can't open the display " + name)
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self._atoms = {}

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def sync(self):
        self.x.XSync(self.dpy, 0)

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.x.XInternAtom(self.dpy, name.encode(), 0)
        return self._atoms[name]

    def selection_owner(self, name):
        return self.x.XGetSelectionOwner(self.dpy, self.atom(name))

    # -- windows --

    def children(self, wid):
        root, parent = _ul(), _ul()
        kids, count = ctypes.POINTER(_ul)(), _uint()
        if not self.x.XQueryTree(self.dpy, wid, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                 ctypes.byref(count)):
            return []
        try:
            return [kids[i] for i in range(count.value)]
        finally:
            if kids:
                self.x.XFree(kids)

    def property_bytes(self, wid, name):
        kind, fmt, count, after = _ul(), _int(), _ul(), _ul()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if self.x.XGetWindowProperty(self.dpy, wid, self.atom(name), 0, 4096, 0, 0, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0:
            return None
        try:
            if not data or fmt.value != 8:
                return None
            return ctypes.string_at(data, count.value)
        finally:
            if data:
                self.x.XFree(data)

    def title(self, wid):
        """The window's title: _NET_WM_NAME, else WM_NAME; None when it has neither."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            raw = self.property_bytes(wid, name)
            if raw is not None:
                return raw.decode("utf-8" if name == "_NET_WM_NAME" else "latin-1", errors="replace")
        return None

    def windows_titled(self, title):
        """Every window below the root, at any depth, whose title is exactly title."""
        found, todo = [], [self.root]
        while todo:
            for wid in self.children(todo.pop()):
                if self.title(wid) == title:
                    found.append(wid)
                todo.append(wid)
        return found

    def geometry(self, wid):
        """Where the window is and whether it shows; GONE for a window that no longer exists."""
        attrs = _XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.dpy, wid, ctypes.byref(attrs)):
            return GONE
        x, y, child = _int(), _int(), _ul()
        if not self.x.XTranslateCoordinates(self.dpy, wid, self.root, -attrs.border_width, -attrs.border_width,
                                            ctypes.byref(x), ctypes.byref(y), ctypes.byref(child)):
            return GONE
        return Geometry(x.value, y.value, attrs.width, attrs.height, attrs.map_state == IS_VIEWABLE,
                        bool(attrs.override_redirect))

    # -- pixels --

    def image(self, x, y, width, height):
        """The screen as the user sees it (composited, when a compositor runs) in a rectangle."""
        self.sync()
        img = self.x.XGetImage(self.dpy, self.root, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not img:
            raise RuntimeError("XGetImage of the root window failed")
        im = img.contents
        try:
            channels = [_channel(m) for m in (im.red_mask, im.green_mask, im.blue_mask)]
            raw = ctypes.string_at(im.data, im.bytes_per_line * height)
            if im.bits_per_pixel == 32 and im.byte_order == 0 and channels == [(16, 8), (8, 8), (0, 8)]:
                rgb = bytearray(width * height * 3)
                for row in range(height):
                    src = raw[row * im.bytes_per_line:row * im.bytes_per_line + width * 4]
                    out = row * width * 3
                    rgb[out + 0:out + width * 3:3] = src[2::4]
                    rgb[out + 1:out + width * 3:3] = src[1::4]
                    rgb[out + 2:out + width * 3:3] = src[0::4]
            elif im.bits_per_pixel == 16:
                table = _rgb16_table(channels)
                rows = []
                for row in range(height):
                    values = array.array("H", raw[row * im.bytes_per_line:row * im.bytes_per_line + width * 2])
                    if (im.byte_order == 0) != (sys.byteorder == "little"):
                        values.byteswap()
                    rows.append(b"".join(map(table.__getitem__, values)))
                rgb = b"".join(rows)
            else:
                raise RuntimeError("unexpected screen format: %d bpp, byte order %d, masks %x %x %x"
                                   % (im.bits_per_pixel, im.byte_order, im.red_mask, im.green_mask, im.blue_mask))
            return Image(width, height, bytes(rgb), [b for _, b in channels])
        finally:
            self.x.XFree(im.data)
            self.x.XFree(img)

    def pixel(self, x, y):
        return self.image(x, y, 1, 1).pixel(0, 0)

    # -- a desktop --

    def create_desktop(self, size, rgb, title):
        """A window of one colour (as near as the screen has it: see Image.shown) covering the
        screen, counting the button presses that reach it."""
        visual = self.x.XDefaultVisual(self.dpy, self.x.XDefaultScreen(self.dpy)).contents
        pixel = 0
        for c, mask in zip(rgb, (visual.red_mask, visual.green_mask, visual.blue_mask)):
            shift, bits = _channel(mask)
            pixel |= c >> (8 - bits) << shift
        wid = self.x.XCreateSimpleWindow(self.dpy, self.root, 0, 0, size[0], size[1], 0, 0, pixel)
        self.x.XStoreName(self.dpy, wid, title.encode())
        self.x.XSelectInput(self.dpy, wid, BUTTON_PRESS_MASK)
        self.x.XMapWindow(self.dpy, wid)
        self.sync()
        return wid

    def button_presses(self):
        """How many button presses reached this connection's windows since the last call."""
        self.sync()
        count = 0
        ev = _XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(ev))
            count += ev.type == BUTTON_PRESS
        return count
