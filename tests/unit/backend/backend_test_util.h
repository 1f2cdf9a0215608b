// Helpers shared by the backend tests: a sink that keeps what it hears, a headless fixture and
// a DIB selected into a memory DC.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "backend.h"
#include "sysutils.h"
#include "x11_testing.h"

struct TRecordingSink : Platform::TWindowSink {
  std::vector<TMessage> Messages;
  std::vector<TShiftState> Shifts; // Platform::ShiftState() while each message was handled
  std::function<void(TMessage&)> OnMessage;
  void HandleMessage(TMessage& M) override {
    Messages.push_back(M);
    Shifts.push_back(Platform::ShiftState());
    if (OnMessage)
      OnMessage(M);
  }
  std::vector<uint32_t> Kinds() const {
    std::vector<uint32_t> K;
    for (const TMessage& M : Messages)
      K.push_back(M.Msg);
    return K;
  }
};

class HeadlessTest : public ::testing::Test {
protected:
  void SetUp() override { X11Testing::UseHeadless({0, 0, 1600, 900}); }
  void TearDown() override { X11Testing::UseHeadless(); }
  HWND MakeWindow(TRecordingSink& Sink, int Width = 301, int Height = 301) {
    Platform::TWindowParams P;
    P.Caption = "Test";
    P.Left = 10;
    P.Top = 20;
    P.Width = Width;
    P.Height = Height;
    P.Borderless = true;
    return Platform::CreateNativeWindow(P, &Sink);
  }
};

// A top-down (or bottom-up) 32-bit DIB selected into its own memory DC.
struct TDib {
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  uint32_t* Bits = nullptr;
  int Width, Height;
  bool TopDown;
  TDib(int W, int H, bool IsTopDown = true) : Width(W), Height(H), TopDown(IsTopDown) {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = W;
    Info.bmiHeader.biHeight = IsTopDown ? -H : H;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* P = nullptr;
    Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &P, nullptr, 0);
    Bits = static_cast<uint32_t*>(P);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bitmap);
  }
  ~TDib() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  // Pixel (X, Y) counted from the top of the picture.
  uint32_t& At(int X, int Y) { return Bits[(TopDown ? Y : Height - 1 - Y) * Width + X]; }
  uint32_t At(int X, int Y) const { return Bits[(TopDown ? Y : Height - 1 - Y) * Width + X]; }
};

// Pushes the DIB at opacity Alpha with per-pixel alpha, the way the splash does.
inline BOOL Push(HWND Wnd, TDib& Dib, BYTE Alpha, POINT* Dst = nullptr) {
  SIZE Size{Dib.Width, Dib.Height};
  POINT Src{0, 0};
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, Alpha, AC_SRC_ALPHA};
  return UpdateLayeredWindow(Wnd, nullptr, Dst, &Size, Dib.Dc, &Src, 0, &Blend, ULW_ALPHA);
}
