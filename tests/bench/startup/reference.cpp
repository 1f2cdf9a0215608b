// The least a program can do to show a PNG picture with per-pixel translucency on X11, as the
// yardstick for the splash's start-up: decode with libpng, premultiply, one 32-bit ARGB
// override-redirect window centred on the screen whose background pixmap gets the pixels in one
// XPutImage, map it, then wait for Escape, Enter or a click (or TIMEOUT_MS, default 30000).
//
//   startup_reference PICTURE.png [TIMEOUT_MS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <png.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_reference PICTURE.png [TIMEOUT_MS]\n");
    return 2;
  }
  const int TimeoutMs = argc > 2 ? std::atoi(argv[2]) : 30000;

  png_image Png{};
  Png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Png, argv[1])) {
    std::fprintf(stderr, "startup_reference: %s: %s\n", argv[1], Png.message);
    return 1;
  }
  // B, G, R, A in memory is a little-endian ARGB word, what a 32-bit TrueColor visual takes.
  Png.format = PNG_FORMAT_BGRA;
  const unsigned W = Png.width, H = Png.height;
  std::vector<unsigned char> Pixels(PNG_IMAGE_SIZE(Png));
  if (!png_image_finish_read(&Png, nullptr, Pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "startup_reference: %s: %s\n", argv[1], Png.message);
    return 1;
  }
  // The compositor expects colour already multiplied by alpha.
  for (size_t I = 0; I < Pixels.size(); I += 4)
    for (size_t C = 0; C < 3; ++C)
      Pixels[I + C] = static_cast<unsigned char>((Pixels[I + C] * Pixels[I + 3] + 127) / 255);

  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    std::fprintf(stderr, "startup_reference: can't open the display\n");
    return 1;
  }
  const int Screen = DefaultScreen(Dpy);
  const Window Root = RootWindow(Dpy, Screen);
  XVisualInfo Info{};
  if (!XMatchVisualInfo(Dpy, Screen, 32, TrueColor, &Info)) {
    std::fprintf(stderr, "startup_reference: the server has no 32-bit visual\n");
    return 1;
  }
  XImage* Image = XCreateImage(Dpy, Info.visual, 32, ZPixmap, 0, reinterpret_cast<char*>(Pixels.data()), W, H,
                               32, static_cast<int>(W * 4));
  Image->byte_order = LSBFirst;
  const Pixmap Pix = XCreatePixmap(Dpy, Root, W, H, 32);
  const GC Gc = XCreateGC(Dpy, Pix, 0, nullptr);
  XPutImage(Dpy, Pix, Gc, Image, 0, 0, 0, 0, W, H);

  XSetWindowAttributes A{};
  A.override_redirect = True;
  A.colormap = XCreateColormap(Dpy, Root, Info.visual, AllocNone);
  A.border_pixel = 0;
  A.background_pixmap = Pix;
  A.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
  const int X = (DisplayWidth(Dpy, Screen) - static_cast<int>(W)) / 2;
  const int Y = (DisplayHeight(Dpy, Screen) - static_cast<int>(H)) / 2;
  const Window Win =
      XCreateWindow(Dpy, Root, X, Y, W, H, 0, 32, InputOutput, Info.visual,
                    CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &A);
  XMapRaised(Dpy, Win);
  XFlush(Dpy);

  for (;;) {
    while (XPending(Dpy)) {
      XEvent E;
      XNextEvent(Dpy, &E);
      if (E.type == MapNotify) {
        // No window manager gives an override-redirect window the keyboard.
        XSetInputFocus(Dpy, Win, RevertToParent, CurrentTime);
      } else if (E.type == ButtonPress) {
        return 0;
      } else if (E.type == KeyPress) {
        const KeySym Sym = XLookupKeysym(&E.xkey, 0);
        if (Sym == XK_Escape || Sym == XK_Return)
          return 0;
      }
    }
    XFlush(Dpy);
    pollfd P{ConnectionNumber(Dpy), POLLIN, 0};
    if (poll(&P, 1, TimeoutMs) == 0)
      return 0;
  }
}
