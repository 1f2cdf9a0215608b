// The Windows text machinery: GDI draws the line white on black with ANTIALIASED_QUALITY into a
// 32-bit DIB section; its green channel is the coverage (greyscale anti-aliasing leaves the three
// channels equal).
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "text_engine.h"

namespace StatusText {
namespace {

std::wstring ToUtf16(const std::u32string& Text) {
  std::wstring W;
  W.reserve(Text.size());
  for (char32_t C : Text) {
    if (C >= 0x10000) {
      W.push_back(static_cast<wchar_t>(0xD800 + ((C - 0x10000) >> 10)));
      W.push_back(static_cast<wchar_t>(0xDC00 + ((C - 0x10000) & 0x3FF)));
    } else {
      W.push_back(static_cast<wchar_t>(C));
    }
  }
  return W;
}

std::wstring Utf8ToWide(const std::string& S) {
  if (S.empty())
    return {};
  int N = MultiByteToWideChar(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  std::wstring W(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), W.data(), N);
  return W;
}

class TGdiEngine final : public TTextPainter::TEngine {
public:
  ~TGdiEngine() override {
    if (DC) {
      SelectObject(DC, OldFont);
      DeleteDC(DC);
    }
    if (Font)
      DeleteObject(Font);
  }

  bool Open(const TFont& Wanted, int Dpi, std::string* Error) {
    if (Dpi <= 0) {
      HDC Screen = GetDC(nullptr);
      Dpi = Screen ? GetDeviceCaps(Screen, LOGPIXELSY) : 96;
      if (Screen)
        ReleaseDC(nullptr, Screen);
    }
    NONCLIENTMETRICSW Metrics = {};
    Metrics.cbSize = sizeof Metrics;
    LOGFONTW Log = {};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0))
      Log = Metrics.lfMessageFont;
    else
      Log.lfHeight = -MulDiv(9, Dpi, 72);
    if (!Wanted.Family.empty()) {
      std::wstring Family = Utf8ToWide(Wanted.Family);
      Family.resize(std::min<size_t>(Family.size(), LF_FACESIZE - 1));
      std::fill(std::begin(Log.lfFaceName), std::end(Log.lfFaceName), L'\0');
      std::copy(Family.begin(), Family.end(), Log.lfFaceName);
    }
    if (Wanted.Points > 0)
      Log.lfHeight = -static_cast<LONG>(std::lround(Wanted.Points * Dpi / 72.0));
    Log.lfQuality = ANTIALIASED_QUALITY;
    Font = CreateFontIndirectW(&Log);
    DC = CreateCompatibleDC(nullptr);
    if (!Font || !DC) {
      *Error = "GDI could not make the font";
      return false;
    }
    OldFont = SelectObject(DC, Font);
    TEXTMETRICW Tm;
    if (!GetTextMetricsW(DC, &Tm)) {
      *Error = "GDI could not measure the font";
      return false;
    }
    LineHeight = std::max<int>(1, Tm.tmHeight);
    return true;
  }

  int Measure(const std::u32string& Text) override {
    std::wstring W = ToUtf16(Text);
    SIZE S = {};
    if (W.empty() || !GetTextExtentPoint32W(DC, W.c_str(), static_cast<int>(W.size()), &S))
      return 0;
    return S.cx;
  }

  void Rasterise(const std::u32string& Text, TMask* Out) override {
    const int Width = Measure(Text);
    Out->Width = Width;
    Out->Height = LineHeight;
    Out->Alpha.assign(static_cast<size_t>(Width) * static_cast<size_t>(LineHeight), 0);
    if (Width <= 0)
      return;
    BITMAPINFO Info = {};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -LineHeight;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    HBITMAP Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (!Bitmap || !Bits)
      return;
    HGDIOBJ Old = SelectObject(DC, Bitmap);
    std::fill_n(static_cast<uint32_t*>(Bits), static_cast<size_t>(Width) * static_cast<size_t>(LineHeight),
                0u);
    SetTextColor(DC, RGB(255, 255, 255));
    SetBkMode(DC, TRANSPARENT);
    SetTextAlign(DC, TA_LEFT | TA_TOP);
    std::wstring W = ToUtf16(Text);
    RECT Clip = {0, 0, Width, LineHeight};
    ExtTextOutW(DC, 0, 0, ETO_CLIPPED, &Clip, W.c_str(), static_cast<UINT>(W.size()), nullptr);
    GdiFlush();
    const auto* P = static_cast<const uint8_t*>(Bits);
    for (size_t I = 0; I < Out->Alpha.size(); ++I)
      Out->Alpha[I] = P[I * 4 + 1];
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
  }

private:
  HFONT Font = nullptr;
  HDC DC = nullptr;
  HGDIOBJ OldFont = nullptr;
  int LineHeight = 1;
};

} // namespace

std::unique_ptr<TTextPainter::TEngine> CreateTextEngine(const TFont& Font, int Dpi, std::string* Error) {
  auto E = std::make_unique<TGdiEngine>();
  if (!E->Open(Font, Dpi, Error))
    return nullptr;
  return E;
}

} // namespace StatusText
