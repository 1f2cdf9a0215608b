/* The least a program can do to show a PNG picture with per-pixel translucency on X11, as the
 * yardstick for the splash's start-up: C, linking only libpng and libX11. Decode with libpng,
 * premultiply, one 32-bit ARGB override-redirect window centred on the screen whose background
 * pixmap gets the pixels in one XPutImage, map it, then wait for Escape, Enter or a click (or
 * TIMEOUT_MS, default 30000).
 *
 *   startup_reference PICTURE.png [TIMEOUT_MS]
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>

#include "libpng_read.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: startup_reference PICTURE.png [TIMEOUT_MS]\n");
    return 2;
  }
  const int TimeoutMs = argc > 2 ? atoi(argv[2]) : 30000;

  FILE* File = fopen(argv[1], "rb");
  if (!File) {
    fprintf(stderr, "startup_reference: %s: can't open it\n", argv[1]);
    return 1;
  }
  TLibpngRgba Png;
  const int Read = LibpngReadRgbaFile(File, &Png);
  fclose(File);
  if (!Read) {
    fprintf(stderr, "startup_reference: %s: %s\n", argv[1], Png.Error);
    return 1;
  }
  const unsigned W = Png.Width, H = Png.Height;
  /* R, G, B, A to B, G, R, A (a little-endian ARGB word, what a 32-bit TrueColor visual takes),
   * multiplied by alpha as the compositor expects. */
  unsigned char* P = Png.Rgba;
  for (size_t I = 0; I < (size_t)W * H * 4; I += 4) {
    const unsigned A = P[I + 3], R = P[I], B = P[I + 2];
    P[I] = (unsigned char)((B * A + 127) / 255);
    P[I + 1] = (unsigned char)((P[I + 1] * A + 127) / 255);
    P[I + 2] = (unsigned char)((R * A + 127) / 255);
  }

  Display* Dpy = XOpenDisplay(NULL);
  if (!Dpy) {
    fprintf(stderr, "startup_reference: can't open the display\n");
    return 1;
  }
  const int Screen = DefaultScreen(Dpy);
  const Window Root = RootWindow(Dpy, Screen);
  XVisualInfo Info;
  if (!XMatchVisualInfo(Dpy, Screen, 32, TrueColor, &Info)) {
    fprintf(stderr, "startup_reference: the server has no 32-bit visual\n");
    return 1;
  }
  XImage* Image = XCreateImage(Dpy, Info.visual, 32, ZPixmap, 0, (char*)P, W, H, 32, (int)(W * 4));
  Image->byte_order = LSBFirst;
  const Pixmap Pix = XCreatePixmap(Dpy, Root, W, H, 32);
  const GC Gc = XCreateGC(Dpy, Pix, 0, NULL);
  XPutImage(Dpy, Pix, Gc, Image, 0, 0, 0, 0, W, H);

  XSetWindowAttributes A = {0};
  A.override_redirect = True;
  A.colormap = XCreateColormap(Dpy, Root, Info.visual, AllocNone);
  A.border_pixel = 0;
  A.background_pixmap = Pix;
  A.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
  const int X = (DisplayWidth(Dpy, Screen) - (int)W) / 2;
  const int Y = (DisplayHeight(Dpy, Screen) - (int)H) / 2;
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
        /* No window manager gives an override-redirect window the keyboard. */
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
    struct pollfd Poll = {ConnectionNumber(Dpy), POLLIN, 0};
    if (poll(&Poll, 1, TimeoutMs) == 0)
      return 0;
  }
}
