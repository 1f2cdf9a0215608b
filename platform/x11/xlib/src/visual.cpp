/*
 * Picks the visual that windows are created with and stores it in TDisplay with its depth,
 * colormap and pixel format. Candidates are tried from best to worst; FormatOf works out the image
 * layout of each, and Use records the first that is accepted. OpaquePixel reads the stored format,
 * so ChooseVisual has to run before it.
 */
#include "visual.h"

#include <X11/Xutil.h>

#include "display.h"
#include "sysutils.h"

namespace X11 {
namespace {

const char* ClassName(int Class) {
  static const char* const Names[] = {"StaticGray",  "GrayScale", "StaticColor",
                                      "PseudoColor", "TrueColor", "DirectColor"};
  return Class >= 0 && Class < 6 ? Names[Class] : "unknown";
}

// The visual's masks with the server's image layout for its depth (from the connection's set-up,
// no request).
TPixelFormat FormatOf(Display* Dpy, const XVisualInfo& V) {
  TPixelFormat F;
  F.RedMask = static_cast<uint32_t>(V.red_mask);
  F.GreenMask = static_cast<uint32_t>(V.green_mask);
  F.BlueMask = static_cast<uint32_t>(V.blue_mask);
  // Stays 0 when the server lists no image format of this depth, which makes Usable refuse the
  // visual.
  F.BitsPerPixel = 0;
  F.MsbFirst = ImageByteOrder(Dpy) == MSBFirst;
  int Count = 0;
  if (XPixmapFormatValues* Formats = XListPixmapFormats(Dpy, &Count)) {
    for (int I = 0; I < Count; ++I)
      if (Formats[I].depth == V.depth) {
        F.BitsPerPixel = Formats[I].bits_per_pixel;
        F.ScanlinePad = Formats[I].scanline_pad;
      }
    XFree(Formats);
  }
  return F;
}

bool Usable(const XVisualInfo& V, const TPixelFormat& F) {
  return V.c_class == TrueColor && (V.depth == 15 || V.depth == 16 || V.depth == 24 || V.depth == 32) &&
         (F.BitsPerPixel == 16 || F.BitsPerPixel == 24 || F.BitsPerPixel == 32);
}

void Use(TDisplay& D, const XVisualInfo& V, const TPixelFormat& F, bool Argb) {
  D.Vis = V.visual;
  D.Depth = V.depth;
  D.Argb = Argb;
  D.PixelFormat = F;
  // A window whose visual differs from its parent's needs a colormap of that visual, or its
  // creation fails with BadMatch. TrueColor has no cells to allocate, hence AllocNone.
  D.Cmap = XCreateColormap(D.Dpy, D.Root, D.Vis, AllocNone);
}

} // namespace

void ChooseVisual(TDisplay& D) {
  XVisualInfo Info{};
  // XVisualInfo reports no alpha mask. With the colours in exactly the low three bytes, the top
  // byte is left for alpha, so the mask can be set by hand below.
  if (XMatchVisualInfo(D.Dpy, D.Screen, 32, TrueColor, &Info) && Info.red_mask == 0xFF0000 &&
      Info.green_mask == 0xFF00 && Info.blue_mask == 0xFF) {
    TPixelFormat F = FormatOf(D.Dpy, Info);
    F.AlphaMask = 0xFF000000;
    return Use(D, Info, F, true);
  }
  // No alpha channel to draw into: the shape still cuts the picture out.
  Visual* Default = DefaultVisual(D.Dpy, D.Screen);
  Info = {};
  Info.visual = Default;
  Info.depth = DefaultDepth(D.Dpy, D.Screen);
  Info.c_class = Default->c_class;
  Info.red_mask = Default->red_mask;
  Info.green_mask = Default->green_mask;
  Info.blue_mask = Default->blue_mask;
  if (TPixelFormat F = FormatOf(D.Dpy, Info); Usable(Info, F))
    return Use(D, Info, F, false);
  // A screen whose default is, say, DirectColor may offer TrueColor beside it.
  for (int Depth : {24, 16, 15}) {
    // A separate variable, because the error at the end still describes the default visual held in
    // Info.
    XVisualInfo Other{};
    if (!XMatchVisualInfo(D.Dpy, D.Screen, Depth, TrueColor, &Other))
      continue;
    if (TPixelFormat F = FormatOf(D.Dpy, Other); Usable(Other, F))
      return Use(D, Other, F, false);
  }
  throw EDisplayError(
      Format("the display's visual (%d-bit %s) cannot show the picture: a TrueColor visual of "
             "depth 15, 16, 24 or 32 is needed",
             Info.depth, ClassName(Info.c_class)));
}

unsigned long OpaquePixel(const TDisplay& D, uint32_t Color) {
  // Red and blue swap places: 0x000080FF becomes 0xFFFF8000. On a 16-bit 5-6-5 visual that gives
  // 0xF800 for red and 0x0400 for green, so 0xFC00; the alpha drops out where the format has no
  // alpha mask.
  const uint32_t Argb = 0xFF000000 | (Color & 0xFF) << 16 | (Color & 0xFF00) | (Color >> 16 & 0xFF);
  return PixelValue(D.PixelFormat, Argb);
}

} // namespace X11
