// The X11 backend on a real X server (a private Xvfb; skipped without one): what the server ends
// up with for windows, layered frames and errors.
// GoogleTest first: X.h defines None.
#include "backend_test_util.h"

#include <algorithm>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <xcb/xcbext.h>
#include <sys/uio.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <memory>
#include <string>

#include "display.h"
#include "keymap.h"
#include "presenter.h"
#include "server_facts.h"
#include "surface.h"
#include "x11_presenter.h"
#include "xcompmgr.h"
#include "xwindow.h"
#include "xvfb_server.h"

namespace {

constexpr int Side = 301;

class OnXvfb : public ::testing::Test {
protected:
  static inline std::unique_ptr<TXvfb> Server;
  static inline std::string Skip;

  static void SetUpTestSuite() {
    Server = std::make_unique<TXvfb>();
    if (!Server->Start(1280, 1024, Skip))
      Server.reset();
  }
  static void TearDownTestSuite() {
    X11Testing::UseHeadless(); // closes our connection before the server goes
    Server.reset();
  }
  void SetUp() override {
    if (!Server)
      GTEST_SKIP() << Skip;
    setenv("DISPLAY", Server->Display().c_str(), 1);
    X11Testing::UseDisplay();
    X11Testing::UseShm(true);
    X11Testing::ShareEveryDib(false);
    Dpy = static_cast<Display*>(X11Testing::XDisplay());
  }
  void TearDown() override {
    if (Server)
      X11Testing::UseDisplay();
  }

  // How a frame's pixels travel to the server: a DIB section's own memory file (which only large
  // ones have unless every one is made so), a SysV segment they are copied to, or plain images.
  enum class TPath { MemoryFile, SysVSegment, PutImage };
  static constexpr TPath Paths[] = {TPath::MemoryFile, TPath::SysVSegment, TPath::PutImage};
  // A new connection to DISPLAY whose frames take Path; the path's name, for a trace.
  const char* UsePath(TPath Path) {
    X11Testing::UseDisplay();
    X11Testing::UseShm(Path != TPath::PutImage);
    X11Testing::ShareEveryDib(Path != TPath::PutImage);
    if (Path == TPath::SysVSegment)
      X11Testing::UseSysVSegments();
    Dpy = static_cast<Display*>(X11Testing::XDisplay());
    return Path == TPath::MemoryFile ? "memory file" : Path == TPath::SysVSegment ? "SysV" : "XPutImage";
  }

  // A layered window on the screen, showing nothing until its first frame.
  HWND ShownLayeredWindow(TRecordingSink& Sink) {
    HWND Wnd = MakeWindow(Sink);
    SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
    Platform::ShowWindow(Wnd, true);
    return Wnd;
  }

  // A layered window shown at the start of a fade-in: given Dib whole, then at opacity 0.
  HWND ShownAtOpacityZero(TRecordingSink& Sink, TDib& Dib) {
    HWND Wnd = MakeWindow(Sink);
    SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_TRUE(Push(Wnd, Dib, 255));
    EXPECT_TRUE(Push(Wnd, Dib, 0));
    Platform::ShowWindow(Wnd, true);
    return Wnd;
  }

  // A layered window asked for while a new connection to DISPLAY is still opening.
  HWND LayeredWhileTheConnectionOpens(TRecordingSink& Sink) {
    X11Testing::UseDisplay();
    Platform::PrepareDisplay();
    HWND Wnd = MakeWindow(Sink);
    SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
    return Wnd;
  }
  HWND MakeWindow(TRecordingSink& Sink, uint32_t Color = 0x00F0F0F0) {
    Platform::TWindowParams P;
    P.Caption = "Splash test";
    P.Left = 100;
    P.Top = 50;
    P.Width = Side;
    P.Height = Side;
    P.Borderless = true;
    P.StayOnTop = true;
    P.Color = Color;
    return Platform::CreateNativeWindow(P, &Sink);
  }
  Window XWin(HWND Wnd) { return X11Testing::StateOf(Wnd).XWindow; }

  // Which pixels the window's shape of this kind takes in.
  std::vector<bool> ShapeMask(Window W, int Kind) {
    int Count = 0, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(Dpy, W, Kind, &Count, &Ordering);
    std::vector<bool> In(Side * Side, false);
    for (int I = 0; I < Count; ++I)
      for (int Y = R[I].y; Y < R[I].y + R[I].height; ++Y)
        for (int X = R[I].x; X < R[I].x + R[I].width; ++X)
          if (X >= 0 && Y >= 0 && X < Side && Y < Side)
            In[Y * Side + X] = true;
    if (R)
      XFree(R);
    return In;
  }
  // Which pixels take clicks: the server tests a point against the bounding shape and, where one
  // is set, the input shape as well.
  std::vector<bool> ClickMask(Window W) {
    std::vector<bool> In = ShapeMask(W, ShapeBounding);
    const auto Input = ShapeMask(W, ShapeInput);
    for (size_t I = 0; I < In.size(); ++I)
      In[I] = In[I] && Input[I];
    return In;
  }
  long ClickCount(Window W) {
    const auto In = ClickMask(W);
    return std::count(In.begin(), In.end(), true);
  }
  int ShapeCount(Window W, int Kind) {
    int Count = 0, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(Dpy, W, Kind, &Count, &Ordering);
    if (R)
      XFree(R);
    return Count;
  }

  // Pixels where the shape or what takes clicks disagrees with the frame's alpha (none at opacity 0).
  int ShapeMismatches(Window W, const TDib& Frame, int Opacity = 255) {
    const auto Bounding = ShapeMask(W, ShapeBounding);
    const auto Input = ClickMask(W);
    int Wrong = 0;
    for (int Y = 0; Y < Side; ++Y)
      for (int X = 0; X < Side; ++X) {
        const bool In = Opacity != 0 && (Frame.At(X, Y) >> 24) != 0;
        Wrong += Bounding[Y * Side + X] != In || Input[Y * Side + X] != In;
      }
    return Wrong;
  }

  Display* Dpy = nullptr;
};

// A disc of radius 150 in the middle, opaque inside, with a half-transparent ring near its edge.
void PaintDisc(TDib& Dib) {
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X) {
      const int Dx = X - 150, Dy = Y - 150, D2 = Dx * Dx + Dy * Dy;
      Dib.At(X, Y) = D2 <= 140 * 140 ? 0xFF2060A0u : D2 <= 150 * 150 ? 0x80103050u : 0u;
    }
}

TEST_F(OnXvfb, LayeredDiscCutsTheWindowToItsOpaquePixels) {
  for (bool Shm : {true, false}) {
    SCOPED_TRACE(Shm ? "MIT-SHM" : "XPutImage");
    X11Testing::UseShm(Shm);
    TRecordingSink Sink;
    HWND Wnd = ShownLayeredWindow(Sink);
    // Layered and not yet given a frame: nothing shows and nothing takes clicks.
    EXPECT_EQ(ShapeCount(XWin(Wnd), ShapeBounding), 0);
    EXPECT_EQ(ClickCount(XWin(Wnd)), 0);

    TDib Dib(Side, Side);
    PaintDisc(Dib);
    ASSERT_TRUE(Push(Wnd, Dib, 255));
    EXPECT_EQ(ShapeMismatches(XWin(Wnd), Dib), 0);

    // The window holds the premultiplied pixels themselves.
    XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(XGetPixel(Img, 150, 150), 0xFF2060A0ul);
    EXPECT_EQ(XGetPixel(Img, 150, 4), 0x80103050ul);
    XDestroyImage(Img);

    ASSERT_TRUE(Push(Wnd, Dib, 0));
    EXPECT_EQ(ShapeCount(XWin(Wnd), ShapeBounding), 0);
    EXPECT_EQ(ClickCount(XWin(Wnd)), 0);
    Platform::DestroyWindow(Wnd);
  }
}

// Screens without a 32-bit ARGB visual: the window is made on the screen's own visual and the
// frame reaches it in that visual's format however it travels, whole at every opacity (a fade
// could only darken it there), cut to the source's alpha.
TEST_F(OnXvfb, WithoutAnArgbVisualFramesAreConvertedAndShownWhole) {
  struct TScreen {
    int Depth;
    unsigned long Inner, Ring; // 0xFF2060A0 and 0x80103050 on the screen's visual: top bits kept
  };
  for (const TScreen& S :
       {TScreen{24, 0x2060A0, 0x103050}, TScreen{16, 0x2314, 0x118A}, TScreen{15, 0x1194, 0x08CA}}) {
    SCOPED_TRACE("depth " + std::to_string(S.Depth));
    TXvfb Other;
    std::string Error;
    ASSERT_TRUE(Other.Start(640, 480, Error, S.Depth, {"-extension", "Composite"})) << Error;
    setenv("DISPLAY", Other.Display().c_str(), 1);
    for (TPath Path : Paths) {
      SCOPED_TRACE(UsePath(Path));
      TRecordingSink Sink;
      HWND Wnd = ShownLayeredWindow(Sink);
      TDib Dib(Side, Side);
      PaintDisc(Dib);
      for (BYTE Opacity : {128, 0, 255}) {
        SCOPED_TRACE("opacity " + std::to_string(Opacity));
        ASSERT_TRUE(Push(Wnd, Dib, Opacity));
        XWindowAttributes A{};
        XGetWindowAttributes(Dpy, XWin(Wnd), &A);
        EXPECT_EQ(A.depth, S.Depth);
        EXPECT_EQ(ShapeMismatches(XWin(Wnd), Dib), 0);
        XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
        ASSERT_NE(Img, nullptr);
        EXPECT_EQ(XGetPixel(Img, 150, 150), S.Inner);
        EXPECT_EQ(XGetPixel(Img, 150, 4), S.Ring);
        XDestroyImage(Img);
      }
      Platform::DestroyWindow(Wnd);
    }
    X11Testing::UseHeadless(); // our connection goes before its server
  }
  setenv("DISPLAY", Server->Display().c_str(), 1);
}

// The server is given a shape only when it changes; every frame must still end up cut to its own
// pixels, and a window that stops and starts being layered starts again from no shape.
TEST_F(OnXvfb, ShapeFollowsEveryFrameWhetherOrNotItChanged) {
  TDib Disc(Side, Side), Square(Side, Side);
  PaintDisc(Disc);
  for (int Y = 100; Y < 200; ++Y)
    for (int X = 40; X < 260; ++X)
      Square.At(X, Y) = 0xFF00FF00u;
  struct TStep {
    const char* What;
    TDib* Frame;
    int Opacity;
    bool Relayer; // layered off and on before the push
  };
  const TStep Steps[] = {
      {"disc", &Disc, 255, false},
      {"same disc, fainter", &Disc, 17, false},
      {"square", &Square, 255, false},
      {"disc again", &Disc, 255, false},
      {"transparent", &Disc, 0, false},
      {"disc after nothing", &Disc, 255, false},
      {"disc after relayering", &Disc, 255, true},
  };
  for (bool Shm : {true, false}) {
    SCOPED_TRACE(Shm ? "MIT-SHM" : "XPutImage");
    X11Testing::UseShm(Shm);
    TRecordingSink Sink;
    HWND Wnd = ShownLayeredWindow(Sink);
    for (const TStep& S : Steps) {
      SCOPED_TRACE(S.What);
      if (S.Relayer) {
        SetWindowLongW(Wnd, GWL_EXSTYLE, 0);
        SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
        EXPECT_EQ(ShapeCount(XWin(Wnd), ShapeBounding), 0);
      }
      ASSERT_TRUE(Push(Wnd, *S.Frame, S.Opacity));
      EXPECT_EQ(ShapeMismatches(XWin(Wnd), *S.Frame, S.Opacity), 0);
      if (S.Opacity == 255) {
        XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
        ASSERT_NE(Img, nullptr);
        EXPECT_EQ(XGetPixel(Img, 150, 150), S.Frame->At(150, 150));
        XDestroyImage(Img);
      }
    }
    Platform::DestroyWindow(Wnd);
  }
}

// XKB's per-client flags of the connection as the server holds them, from a request that changes
// none (Xlib's XKB is off in this process, as in the program); -1 when the server does not answer.
int64_t XkbPerClientFlags(Display* Dpy) {
  xcb_connection_t* C = XGetXCBConnection(Dpy);
  static xcb_extension_t Xkb = {"XKEYBOARD", 0};
  struct {
    uint8_t Major = 0, Minor = 0;
    uint16_t Length = 0, Device = 0x100, Pad = 0;
    uint32_t Unchanged[5] = {};
  } Request;
  iovec Parts[4] = {};
  Parts[2].iov_base = &Request;
  Parts[2].iov_len = sizeof Request;
  const xcb_protocol_request_t Info = {2, &Xkb, 21, 0};
  xcb_generic_error_t* Error = nullptr;
  auto* Reply = static_cast<uint8_t*>(
      xcb_wait_for_reply(C, xcb_send_request(C, XCB_REQUEST_CHECKED, Parts + 2, &Info), &Error));
  std::free(Error);
  if (!Reply)
    return -1;
  uint32_t Value = 0;
  std::memcpy(&Value, Reply + 12, sizeof Value);
  std::free(Reply);
  return Value;
}

// Held keys repeat as presses only, as on Windows: the connection has asked XKB for that, and its
// keys still read as the keyboard's.
TEST_F(OnXvfb, HeldKeysRepeatAsPressesOnly) {
  constexpr int64_t DetectableAutoRepeat = 1;
  const int64_t Flags = XkbPerClientFlags(Dpy);
  ASSERT_GE(Flags, 0);
  EXPECT_EQ(Flags & DetectableAutoRepeat, DetectableAutoRepeat);
  for (KeySym Sym : {XK_Escape, XK_Return, XK_a}) {
    XKeyEvent E{};
    E.type = KeyPress;
    E.display = Dpy;
    E.keycode = XKeysymToKeycode(Dpy, Sym);
    ASSERT_NE(E.keycode, 0u) << XKeysymToString(Sym);
    EXPECT_EQ(XLookupKeysym(&E, 0), Sym) << XKeysymToString(Sym);
  }
}

// A shared segment gets the connection's next ID whatever Xlib did last: right after Xlib made a
// resource, the ID Xlib would give next is not fetched yet, and asked for it then, Xlib aborted.
TEST_F(OnXvfb, ASegmentAttachedRightAfterXlibMadeAResourceIsAttached) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (TPath Path : {TPath::MemoryFile, TPath::SysVSegment}) {
    const char* Name = Path == TPath::MemoryFile ? "memory file" : "SysV";
    EXPECT_EXIT(
        {
          UsePath(Path);
          X11::TDisplay& D = dynamic_cast<X11::TX11Presenter&>(Presenter::Current()).Connection();
          XCreatePixmap(D.Dpy, D.Root, 1, 1, static_cast<unsigned>(D.Depth));
          X11::TSurface Surface(D, 4, 4, true);
          Surface.PrepareForFrame();
          X11::Check(D, "the attach");
          std::exit(D.HasShm ? 0 : 3);
        },
        testing::ExitedWithCode(0), "")
        << Name;
  }
}

TEST_F(OnXvfb, WindowIsAnOverrideRedirectSplashWithItsCaptionAndFocus) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  Platform::ShowWindow(Wnd, true);
  const Window W = XWin(Wnd);
  XWindowAttributes A;
  ASSERT_TRUE(XGetWindowAttributes(Dpy, W, &A));
  EXPECT_TRUE(A.override_redirect);
  EXPECT_EQ(A.map_state, IsViewable);
  EXPECT_EQ(A.depth, 32);
  EXPECT_EQ((std::vector<int>{A.x, A.y, A.width, A.height}), (std::vector<int>{100, 50, Side, Side}));

  char* Name = nullptr;
  ASSERT_TRUE(XFetchName(Dpy, W, &Name));
  EXPECT_STREQ(Name, "Splash test");
  XFree(Name);

  Atom Type;
  int Format;
  unsigned long Count, After;
  unsigned char* Data = nullptr;
  XGetWindowProperty(Dpy, W, XInternAtom(Dpy, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM, &Type,
                     &Format, &Count, &After, &Data);
  ASSERT_EQ(Count, 1u);
  EXPECT_EQ(*reinterpret_cast<Atom*>(Data), XInternAtom(Dpy, "_NET_WM_WINDOW_TYPE_SPLASH", False));
  XFree(Data);

  // The focus follows once the message loop hears that the server mapped the window.
  XSync(Dpy, False);
  Platform::ProcessMessages();
  Window Focus;
  int Revert;
  XGetInputFocus(Dpy, &Focus, &Revert);
  EXPECT_EQ(Focus, W);

  Platform::ShowWindow(Wnd, false);
  ASSERT_TRUE(XGetWindowAttributes(Dpy, W, &A));
  EXPECT_EQ(A.map_state, IsUnmapped);
  EXPECT_EQ(Sink.Kinds(), (std::vector<uint32_t>{WM_SHOWWINDOW, WM_SHOWWINDOW}));
}

TEST_F(OnXvfb, WindowHiddenBeforeItsMapIsHeardGetsNoFocus) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  Window Before;
  int Revert;
  XGetInputFocus(Dpy, &Before, &Revert);
  Platform::ShowWindow(Wnd, true);
  Platform::ShowWindow(Wnd, false);
  XSync(Dpy, False);
  // Focus on an unmapped window would be a BadMatch error, raised once the server has answered.
  EXPECT_NO_THROW({
    Platform::ProcessMessages();
    XSync(Dpy, False);
    Platform::ProcessMessages();
  });
  Window Focus;
  XGetInputFocus(Dpy, &Focus, &Revert);
  EXPECT_NE(Focus, XWin(Wnd));
}

// A hidden window keeps what it is pushed; the server gets the last frame when the window maps,
// so the window never shows the earlier one, and the transparent frame of a fade-in shows nothing.
TEST_F(OnXvfb, FramesPushedWhileHiddenShowOnlyTheLastOnMapping) {
  for (bool Shm : {true, false}) {
    SCOPED_TRACE(Shm ? "MIT-SHM" : "XPutImage");
    X11Testing::UseShm(Shm);
    TRecordingSink Sink;
    TDib Dib(Side, Side);
    PaintDisc(Dib);
    HWND Wnd = ShownAtOpacityZero(Sink, Dib);
    EXPECT_EQ(ShapeCount(XWin(Wnd), ShapeBounding), 0);
    EXPECT_EQ(ClickCount(XWin(Wnd)), 0);
    Platform::ShowWindow(Wnd, false);

    ASSERT_TRUE(Push(Wnd, Dib, 128));
    Platform::ShowWindow(Wnd, true);
    const auto Bounding = ShapeMask(XWin(Wnd), ShapeBounding);
    EXPECT_TRUE(Bounding[150 * Side + 150]);
    EXPECT_FALSE(Bounding[0]);
    XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(XGetPixel(Img, 150, 150), 0x80103050ul); // 0xFF2060A0 at opacity 128
    XDestroyImage(Img);

    // Pushes to the shown window go straight to the server again.
    ASSERT_TRUE(Push(Wnd, Dib, 255));
    Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(XGetPixel(Img, 150, 150), 0xFF2060A0ul);
    XDestroyImage(Img);
    Platform::DestroyWindow(Wnd);
  }
}

// The start of a fade-in: shown while its frame shows nothing, the window maps at once cut to
// nothing (no pixel of it shows, no click reaches it), takes the focus without waiting for the
// message loop (the fade holds the thread), and gets its shape and pixels with the first frame
// that lets something through.
TEST_F(OnXvfb, AWindowShownAtOpacityZeroMapsShowingNothingUntilItsFirstVisibleFrame) {
  TRecordingSink Sink;
  TDib Dib(Side, Side);
  PaintDisc(Dib);
  HWND Wnd = ShownAtOpacityZero(Sink, Dib);
  const Window W = XWin(Wnd);
  auto ShowsNothing = [&] {
    XWindowAttributes A;
    EXPECT_TRUE(XGetWindowAttributes(Dpy, W, &A));
    EXPECT_EQ(A.map_state, IsViewable);
    const auto Bounding = ShapeMask(W, ShapeBounding);
    const auto Input = ClickMask(W);
    EXPECT_EQ(std::count(Bounding.begin(), Bounding.end(), true), 0);
    EXPECT_EQ(std::count(Input.begin(), Input.end(), true), 0);
  };
  ShowsNothing();
  Window Focus;
  int Revert;
  XGetInputFocus(Dpy, &Focus, &Revert);
  EXPECT_EQ(Focus, W);

  ASSERT_TRUE(Push(Wnd, Dib, 0)); // still nothing to show
  ShowsNothing();

  XWindowAttributes A;

  ASSERT_TRUE(Push(Wnd, Dib, 128));
  ASSERT_TRUE(XGetWindowAttributes(Dpy, W, &A));
  EXPECT_EQ(A.map_state, IsViewable);
  const auto Bounding = ShapeMask(W, ShapeBounding);
  EXPECT_TRUE(Bounding[150 * Side + 150]);
  EXPECT_FALSE(Bounding[0]);
  XImage* Img = XGetImage(Dpy, W, 0, 0, Side, Side, AllPlanes, ZPixmap);
  ASSERT_NE(Img, nullptr);
  EXPECT_EQ(XGetPixel(Img, 150, 150), 0x80103050ul); // 0xFF2060A0 at opacity 128
  XDestroyImage(Img);

  // Hidden before anything showed, it is unmapped; turned plain, it shows its colour at once.
  Platform::ShowWindow(Wnd, false);
  ASSERT_TRUE(Push(Wnd, Dib, 0));
  Platform::ShowWindow(Wnd, true);
  Platform::ShowWindow(Wnd, false);
  ASSERT_TRUE(XGetWindowAttributes(Dpy, W, &A));
  EXPECT_EQ(A.map_state, IsUnmapped);
  Platform::ShowWindow(Wnd, true);
  SetWindowLongW(Wnd, GWL_EXSTYLE, 0);
  ASSERT_TRUE(XGetWindowAttributes(Dpy, W, &A));
  EXPECT_EQ(A.map_state, IsViewable);
  Platform::DestroyWindow(Wnd);
}

// The character a key press types is XLookupString's in the C locale, for every key of the
// server's keyboard at every state that matters (Shift, Caps Lock, Control, Num Lock, AltGr).
TEST_F(OnXvfb, TypedCharactersAreWhatXLookupStringGives) {
  const unsigned States[] = {0,
                             ShiftMask,
                             LockMask,
                             ControlMask,
                             Mod1Mask,
                             ShiftMask | LockMask,
                             ShiftMask | ControlMask,
                             Mod2Mask,
                             Mod2Mask | ShiftMask,
                             Mod5Mask,
                             Mod5Mask | ShiftMask,
                             ControlMask | LockMask};
  int Min = 0, Max = 0;
  XDisplayKeycodes(Dpy, &Min, &Max);
  int Typing = 0;
  for (int Code = Min; Code <= Max; ++Code)
    for (unsigned State : States) {
      XKeyEvent E{};
      E.type = KeyPress;
      E.display = Dpy;
      E.keycode = static_cast<unsigned>(Code);
      E.state = State;
      char Buf[8];
      KeySym Ignored;
      const int Length = XLookupString(&E, Buf, sizeof Buf, &Ignored, nullptr);
      const unsigned Expected = Length == 1 ? static_cast<unsigned char>(Buf[0]) : 0;
      KeySym Sym = NoSymbol;
      unsigned Consumed = 0;
      XkbLookupKeySym(Dpy, static_cast<KeyCode>(Code), State, &Consumed, &Sym);
      EXPECT_EQ(X11::TypedCharacter(Sym, State & ~Consumed), Expected)
          << "keycode " << Code << " state " << State;
      Typing += Expected != 0;
    }
  EXPECT_GT(Typing, 200); // the server's keyboard types: the comparison saw characters
}

TEST_F(OnXvfb, PlainWindowPaintsItsColour) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink, 0x00336699); // 0x00BBGGRR
  Platform::ShowWindow(Wnd, true);
  XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
  ASSERT_NE(Img, nullptr);
  EXPECT_EQ(XGetPixel(Img, 0, 0) & 0xFFFFFF, 0x996633ul);
  EXPECT_EQ(XGetPixel(Img, Side - 1, Side - 1) & 0xFFFFFF, 0x996633ul);
  XDestroyImage(Img);
}

TEST_F(OnXvfb, PrimaryMonitorIsTheScreen) {
  auto R = Platform::PrimaryMonitorRect();
  EXPECT_EQ((std::vector<int>{R.Left, R.Top, R.Right, R.Bottom}), (std::vector<int>{0, 0, 1280, 1024}));
}

// What a window's first frames are decided by while the program's connection opens, learnt on a
// connection of its own, is what that connection says once open, on every kind of screen: with
// and without an ARGB visual, RENDER or a compositor, and with monitors of RandR's own.
TEST_F(OnXvfb, WhatIsLearntAheadIsWhatTheConnectionSays) {
  struct TCase {
    const char* Name;
    int Depth;
    std::vector<std::string> ServerArgs;
    bool Compositor = false;
    std::vector<std::vector<std::string>> Setup; // commands run on the server first
  };
  const TCase Cases[] = {
      {"24 bits", 24, {}, false, {}},
      {"24 bits, a compositor", 24, {}, true, {}},
      {"no ARGB visual", 24, {"-extension", "Composite"}, false, {}},
      {"16 bits", 16, {}, false, {}},
      {"no RENDER", 24, {"-extension", "RENDER"}, false, {}},
      {"a monitor of RandR's own",
       24,
       {},
       false,
       {{"xrandr", "--setmonitor", "left", "640/169x1024/270+0+0", "none"}}},
      {"a primary monitor among others",
       24,
       {},
       false,
       {{"xrandr", "--setmonitor", "left", "640/169x1024/270+0+0", "none"},
        {"xrandr", "--setmonitor", "*right", "640/169x1024/270+640+0", "none"}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXvfb Other;
    std::string Error;
    ASSERT_TRUE(Other.Start(1280, 1024, Error, C.Depth, C.ServerArgs)) << Error;
    setenv("DISPLAY", Other.Display().c_str(), 1);
    TXcompmgr Compositor;
    if (C.Compositor && !Compositor.Start(Error)) {
      ADD_FAILURE() << Error;
      continue;
    }
    for (const auto& Command : C.Setup) {
      std::string Line;
      for (const std::string& Word : Command)
        Line += "'" + Word + "' ";
      ASSERT_EQ(std::system((Line + ">/dev/null 2>&1").c_str()), 0) << Line;
    }
    X11::TServerFacts F;
    ASSERT_TRUE(X11::LearnServerFacts(F));
    std::unique_ptr<X11::TDisplay> D = X11::OpenDisplay();
    EXPECT_EQ(F.Argb, D->Argb);
    EXPECT_EQ(F.Argb && F.Composited, X11::ComposesOpacity(*D));
    EXPECT_EQ(F.Argb && F.Scales, X11::ScalesFrames(*D));
    const Platform::TRect M = X11::MonitorRect(*D);
    EXPECT_EQ((std::vector<int>{F.Monitor.Left, F.Monitor.Top, F.Monitor.Right, F.Monitor.Bottom}),
              (std::vector<int>{M.Left, M.Top, M.Right, M.Bottom}));
    D.reset(); // before its server goes
  }
  setenv("DISPLAY", Server->Display().c_str(), 1);
}

// No display behind DISPLAY: nothing is learnt, and the connection's own error is the one told.
TEST_F(OnXvfb, NothingIsLearntAheadWithoutADisplay) {
  setenv("DISPLAY", ":59999", 1);
  X11::TServerFacts F;
  EXPECT_FALSE(X11::LearnServerFacts(F));
  setenv("DISPLAY", Server->Display().c_str(), 1);
}

// Calls don't wait for the server; an error surfaces at the next point that reads from it, still
// naming the call that caused it.
TEST_F(OnXvfb, XErrorsBecomeEOSErrorsNamingTheCall) {
  struct TCase {
    const char* Where;
    std::function<void(HWND Other)> Surface; // brings the server's answer in
  };
  const TCase Cases[] = {
      {"the message loop",
       [&](HWND) {
         XSync(Dpy, False);
         Platform::ProcessMessages();
       }},
      {"a later call that waits", [](HWND Other) { Platform::DestroyWindow(Other); }},
      {"a push to a shown window",
       [](HWND Other) {
         SetWindowLongW(Other, GWL_EXSTYLE, WS_EX_LAYERED);
         Platform::ShowWindow(Other, true);
         TDib Dib(Side, Side);
         PaintDisc(Dib);
         Push(Other, Dib, 255);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Where);
    TRecordingSink Sink, OtherSink;
    HWND Wnd = MakeWindow(Sink);
    HWND Other = MakeWindow(OtherSink);
    // The window vanishes behind the backend's back; the next request on it fails in the server.
    XDestroyWindow(Dpy, XWin(Wnd));
    Platform::SetBounds(Wnd, 0, 0, 10, 10);
    try {
      C.Surface(Other);
      FAIL() << "no error";
    } catch (const EOSError& E) {
      EXPECT_NE(E.Message().find("XMoveResizeWindow failed"), std::string::npos) << E.Message();
      EXPECT_NE(E.Message().find("BadWindow"), std::string::npos) << E.Message();
    }
    // The error was taken: later calls on good windows succeed.
    TRecordingSink GoodSink;
    HWND Good = MakeWindow(GoodSink);
    EXPECT_NO_THROW(Platform::SetBounds(Good, 0, 0, 10, 10));
    EXPECT_NO_THROW(Platform::DestroyWindow(Good));
    // A fresh connection for the next case.
    X11Testing::UseDisplay();
    Dpy = static_cast<Display*>(X11Testing::XDisplay());
  }
}

// Not an Exception: the description reader words those as errors of the description.
// A window asked for while the connection opens (the program reads its picture meanwhile) is
// made on the server at the first call that needs it, with what was set before.
TEST_F(OnXvfb, AWindowAskedForWhileTheConnectionOpensIsMadeWithWhatWasSetMeanwhile) {
  X11Testing::UseDisplay();
  Platform::PrepareDisplay();
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  Platform::SetCaption(Wnd, "Set meanwhile");
  Platform::SetBounds(Wnd, 120, 70, Side, Side);
  SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_EQ(XWin(Wnd), 0ul);

  TDib Dib(Side, Side);
  PaintDisc(Dib);
  ASSERT_TRUE(Push(Wnd, Dib, 255));
  Platform::ShowWindow(Wnd, true);
  Dpy = static_cast<Display*>(X11Testing::XDisplay());
  const Window W = XWin(Wnd);
  ASSERT_NE(W, 0ul);
  XWindowAttributes A;
  ASSERT_TRUE(XGetWindowAttributes(Dpy, W, &A));
  EXPECT_EQ(A.map_state, IsViewable);
  EXPECT_EQ((std::vector<int>{A.x, A.y, A.width, A.height}), (std::vector<int>{120, 70, Side, Side}));
  char* Name = nullptr;
  ASSERT_TRUE(XFetchName(Dpy, W, &Name));
  EXPECT_STREQ(Name, "Set meanwhile");
  XFree(Name);
  const auto Bounding = ShapeMask(W, ShapeBounding);
  EXPECT_TRUE(Bounding[150 * Side + 150]);
  EXPECT_FALSE(Bounding[0]);
  Platform::DestroyWindow(Wnd);

  // Made while no connection opens any more: on the server at once.
  HWND Later = MakeWindow(Sink);
  EXPECT_NE(XWin(Later), 0ul);
  Platform::DestroyWindow(Later);
}

// The start of a fade-in asked for while the connection opens: the window, given its frame,
// moved and shown at opacity 0, is made and mapped on the server, where it was moved and cut to
// nothing, when the program next waits (for the fade's timer), not before; its first visible
// frame then shows the pixels given before it was made.
TEST_F(OnXvfb, AWindowShownAtOpacityZeroWhileTheConnectionOpensIsMadeAtTheNextWait) {
  for (bool Moved : {false, true}) {
    SCOPED_TRACE(Moved ? "moved after its frame" : "not moved");
    TRecordingSink Sink;
    HWND Wnd = LayeredWhileTheConnectionOpens(Sink);
    TDib Dib(Side, Side);
    PaintDisc(Dib);
    ASSERT_TRUE(Push(Wnd, Dib, 255));
    if (Moved)
      Platform::SetBounds(Wnd, 240, 130, Side, Side);
    ASSERT_TRUE(Push(Wnd, Dib, 0));
    Platform::ShowWindow(Wnd, true);
    EXPECT_EQ(XWin(Wnd), 0ul);

    Presenter::Current().Wait(std::chrono::steady_clock::now(), {});
    Dpy = static_cast<Display*>(X11Testing::XDisplay());
    const Window W = XWin(Wnd);
    ASSERT_NE(W, 0ul);
    auto ExpectMappedInPlace = [&] {
      XWindowAttributes A;
      ASSERT_TRUE(XGetWindowAttributes(Dpy, W, &A));
      EXPECT_EQ(A.map_state, IsViewable);
      Window Child;
      int X = 0, Y = 0;
      XTranslateCoordinates(Dpy, W, A.root, 0, 0, &X, &Y, &Child);
      EXPECT_EQ((std::vector<int>{X, Y, A.width, A.height}),
                (std::vector<int>{Moved ? 240 : 100, Moved ? 130 : 50, Side, Side}));
    };
    ExpectMappedInPlace();
    const auto Bounding = ShapeMask(W, ShapeBounding);
    EXPECT_EQ(std::count(Bounding.begin(), Bounding.end(), true), 0);

    ASSERT_TRUE(Push(Wnd, Dib, 128));
    ExpectMappedInPlace();
    EXPECT_EQ(ShapeMismatches(W, Dib), 0);
    XImage* Img = XGetImage(Dpy, W, 0, 0, Side, Side, AllPlanes, ZPixmap);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(XGetPixel(Img, 150, 150), 0x80103050ul); // 0xFF2060A0 at opacity 128
    XDestroyImage(Img);
    Platform::DestroyWindow(Wnd);
  }
}

// The display that can't be opened is named at the first call that needs it, as the same error.
TEST_F(OnXvfb, NoDisplayForAWindowAskedForWhileTheConnectionOpensIsTheSameError) {
  X11Testing::UseHeadless();
  setenv("DISPLAY", ":59999", 1);
  TRecordingSink Sink;
  HWND Wnd = LayeredWhileTheConnectionOpens(Sink);
  TDib Dib(Side, Side);
  try {
    Push(Wnd, Dib, 255);
    FAIL() << "no error";
  } catch (const Exception& E) {
    FAIL() << "raised as an Exception: " << E.Message();
  } catch (const std::exception& E) {
    EXPECT_STREQ(E.what(), "cannot open display :59999");
  }
  Platform::DestroyWindow(Wnd); // never made: nothing to take off
}

TEST_F(OnXvfb, NoDisplayIsAnErrorOfItsOwnNamingIt) {
  X11Testing::UseHeadless();
  setenv("DISPLAY", ":59999", 1);
  X11Testing::UseDisplay();
  TRecordingSink Sink;
  Platform::TWindowParams P;
  P.Width = P.Height = 10;
  try {
    Platform::CreateNativeWindow(P, &Sink);
    FAIL() << "no error";
  } catch (const Exception& E) {
    FAIL() << "raised as an Exception: " << E.Message();
  } catch (const std::exception& E) {
    EXPECT_STREQ(E.what(), "cannot open display :59999");
  }
}

// x * a / 255 rounded, per 8-bit channel: the arithmetic of a frame scaled by its opacity.
uint32_t ScaledBy(uint32_t P, unsigned A) {
  uint32_t R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8)
    R |= (((P >> Shift & 0xFF) * A + 127) / 255) << Shift;
  return R;
}

// On a compositor, each step of a fade shows within 1 per channel what the frame scaled by the
// step's opacity and laid over the desktop shows, while the window keeps the unscaled pixels and
// the opacity goes to the compositor. Its shape (bounding and input) stays the unscaled frame's
// alpha at every step but 0, where it is empty: the faint corner, inside it from the first step,
// shows the desktop alone until the opacity keeps it visible.
TEST_F(OnXvfb, OnACompositorFadeStepsShowWhatScaledFramesShowed) {
  std::string Error;
  TXcompmgr Compositor;
  if (!Compositor.Start(Error))
    GTEST_SKIP() << Error;
  TDib Dib(Side, Side);
  PaintDisc(Dib);
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 10; ++X)
      Dib.At(X, Y) = 0x04030201u; // visible from opacity 32 on
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
  ASSERT_TRUE(Push(Wnd, Dib, 0));
  Platform::ShowWindow(Wnd, true);
  const Window Root = DefaultRootWindow(Dpy);
  auto ScreenAt = [&](int X, int Y) {
    XImage* Img = XGetImage(Dpy, Root, 100 + X, 50 + Y, 1, 1, AllPlanes, ZPixmap);
    const auto P = static_cast<uint32_t>(XGetPixel(Img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(Img);
    return P;
  };
  // The desktop as the compositor paints it (once it has), beside the window.
  uint32_t Desktop = 0;
  const std::pair<int, int> Points[] = {{150, 150}, {150, 4}, {5, 5}};
  auto Expected = [&](uint32_t P, unsigned Opacity) {
    const uint32_t S = ScaledBy(P, Opacity), Cover = 255 - (S >> 24);
    return (S + ScaledBy(Desktop, Cover)) & 0xFFFFFF;
  };
  auto Near = [](uint32_t A, uint32_t B) {
    for (int Shift = 0; Shift < 24; Shift += 8)
      if (std::abs(static_cast<int>(A >> Shift & 0xFF) - static_cast<int>(B >> Shift & 0xFF)) > 1)
        return false;
    return true;
  };
  const Atom OpacityAtom = XInternAtom(Dpy, "_NET_WM_WINDOW_OPACITY", False);
  for (unsigned Opacity : {17u, 34u, 128u, 255u, 238u, 119u, 17u, 0u}) {
    SCOPED_TRACE(Opacity);
    ASSERT_TRUE(Push(Wnd, Dib, static_cast<BYTE>(Opacity)));
    XSync(Dpy, False);
    // The compositor repaints in its own time: up to a few seconds on a loaded machine.
    std::vector<uint32_t> Seen;
    for (int Try = 0; Try < 300; ++Try) {
      Desktop = ScreenAt(-10, -10);
      Seen.clear();
      bool All = true;
      for (auto [X, Y] : Points) {
        Seen.push_back(ScreenAt(X, Y));
        All = All && Near(Seen.back(), Expected(Dib.At(X, Y), Opacity));
      }
      if (All)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t I = 0; I < Seen.size(); ++I) {
      const auto [X, Y] = Points[I];
      EXPECT_TRUE(Near(Seen[I], Expected(Dib.At(X, Y), Opacity)))
          << std::hex << "at " << X << "," << Y << " the screen shows " << Seen[I] << ", scaling showed "
          << Expected(Dib.At(X, Y), Opacity);
    }
    int Wrong = 0;
    const auto Bounding = ShapeMask(XWin(Wnd), ShapeBounding), Input = ClickMask(XWin(Wnd));
    for (int Y = 0; Y < Side; ++Y)
      for (int X = 0; X < Side; ++X) {
        const bool In = Opacity != 0 && (Dib.At(X, Y) >> 24) != 0;
        Wrong += Bounding[Y * Side + X] != In || Input[Y * Side + X] != In;
      }
    EXPECT_EQ(Wrong, 0);
    if (Opacity == 128) {
      XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
      ASSERT_NE(Img, nullptr);
      EXPECT_EQ(XGetPixel(Img, 150, 150), 0xFF2060A0ul); // unscaled
      XDestroyImage(Img);
      Atom Type = 0;
      int Format = 0;
      unsigned long Count = 0, After = 0;
      unsigned char* Data = nullptr;
      XGetWindowProperty(Dpy, XWin(Wnd), OpacityAtom, 0, 1, False, XA_CARDINAL, &Type, &Format, &Count,
                         &After, &Data);
      ASSERT_EQ(Count, 1u);
      // Xlib hands 32-bit items back in longs, sign-extended.
      EXPECT_EQ(*reinterpret_cast<unsigned long*>(Data) & 0xFFFFFFFFul, 128ul * 0x01010101ul);
      XFree(Data);
    }
  }
  Platform::DestroyWindow(Wnd);
}

// Without a compositor each step of a fade shows exactly the pixels scaled by its opacity, cut to
// what they leave visible (bounding and input), whether the server scales them or they are scaled
// here, however they travel. A graded picture puts every rounding on the screen; full opacity
// shows the DIB itself.
TEST_F(OnXvfb, AFadeWithoutACompositorShowsEveryStepExactly) {
  TDib Dib(Side, Side);
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X) {
      const auto A = static_cast<uint32_t>(X + Y) & 0xFF;
      const auto U = static_cast<uint32_t>(X), V = static_cast<uint32_t>(Y);
      Dib.At(X, Y) = A << 24 | (A * (U % 5) / 4) << 16 | (A * (V % 3) / 2) << 8 | (A * ((U ^ V) & 7) / 7);
    }
  for (bool Here : {false, true})
    for (TPath Path : Paths) {
      SCOPED_TRACE(UsePath(Path));
      SCOPED_TRACE(Here ? "scaled here" : "scaled by the server");
      if (Here)
        X11Testing::ScaleFramesHere();
      TRecordingSink Sink;
      HWND Wnd = MakeWindow(Sink);
      SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
      ASSERT_TRUE(Push(Wnd, Dib, 0));
      Platform::ShowWindow(Wnd, true);
      for (unsigned Opacity : {17u, 128u, 238u, 255u, 119u, 255u, 1u, 0u}) {
        SCOPED_TRACE(Opacity);
        ASSERT_TRUE(Push(Wnd, Dib, static_cast<BYTE>(Opacity)));
        const auto Bounding = ShapeMask(XWin(Wnd), ShapeBounding);
        const auto Input = ClickMask(XWin(Wnd));
        XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
        ASSERT_NE(Img, nullptr);
        int WrongShape = 0, WrongPixels = 0;
        for (int Y = 0; Y < Side; ++Y)
          for (int X = 0; X < Side; ++X) {
            const uint32_t Expected = ScaledBy(Dib.At(X, Y), Opacity);
            const bool In = (Expected >> 24) != 0;
            WrongShape += Bounding[Y * Side + X] != In || Input[Y * Side + X] != In;
            WrongPixels += In && XGetPixel(Img, X, Y) != Expected;
          }
        XDestroyImage(Img);
        EXPECT_EQ(WrongShape, 0);
        EXPECT_EQ(WrongPixels, 0);
      }
      Platform::DestroyWindow(Wnd);
    }
}

// A window showing the DIB's own memory holds the frame once the push has returned: writing the
// DIB then changes nothing on the screen until the next push. The server is kept busy by another
// client while the push is made, so that a push that returns before the server has read the
// pixels is caught writing them; one that waits for the server returns once it is free again.
// (On a screen with no ARGB visual, where a push asks the server nothing before its pixels.)
TEST_F(OnXvfb, APushedFrameOutlivesWritesToItsDib) {
  TXvfb Plain;
  std::string Error;
  ASSERT_TRUE(Plain.Start(640, 480, Error, 24, {"-extension", "Composite"})) << Error;
  setenv("DISPLAY", Plain.Display().c_str(), 1);
  for (TPath Path : Paths) {
    SCOPED_TRACE(UsePath(Path));
    TRecordingSink Sink;
    HWND Wnd = ShownLayeredWindow(Sink);
    TDib Dib(Side, Side);
    for (int Y = 0; Y < Side; ++Y)
      for (int X = 0; X < Side; ++X)
        Dib.At(X, Y) = 0xFF0000FFu;
    ASSERT_TRUE(Push(Wnd, Dib, 255)); // the first upload, which waits for the server all the same
    PaintDisc(Dib);

    Display* Other = XOpenDisplay(Plain.Display().c_str());
    ASSERT_NE(Other, nullptr);
    XGrabServer(Other);
    XSync(Other, False);
    std::atomic<bool> Pushed{false};
    std::thread Pusher([&] {
      Push(Wnd, Dib, 255);
      Pushed = true;
    });
    for (int Try = 0; Try < 200 && !Pushed; ++Try)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto Overwrite = [&] {
      for (int Y = 0; Y < Side; ++Y)
        for (int X = 0; X < Side; ++X)
          Dib.At(X, Y) = 0xFF00FF00u;
    };
    const bool Early = Pushed;
    if (Early)
      Overwrite(); // the server has not run since the push
    XUngrabServer(Other);
    XCloseDisplay(Other);
    Pusher.join();
    if (!Early)
      Overwrite();
    XImage* Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(XGetPixel(Img, 150, 150), 0x2060A0ul);
    XDestroyImage(Img);
    TDib Disc(Side, Side);
    PaintDisc(Disc);
    EXPECT_EQ(ShapeMismatches(XWin(Wnd), Disc), 0);

    ASSERT_TRUE(Push(Wnd, Dib, 255));
    Img = XGetImage(Dpy, XWin(Wnd), 0, 0, Side, Side, AllPlanes, ZPixmap);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(XGetPixel(Img, 150, 150), 0x00FF00ul);
    EXPECT_EQ(XGetPixel(Img, 0, 0), 0x00FF00ul);
    XDestroyImage(Img);
    EXPECT_EQ(ShapeMismatches(XWin(Wnd), Dib), 0);
    Platform::DestroyWindow(Wnd);
  }
  X11Testing::UseHeadless(); // our connection goes before its server
  setenv("DISPLAY", Server->Display().c_str(), 1);
}

} // namespace
