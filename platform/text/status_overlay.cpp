#include <algorithm>
#include <cstdlib>

#include "statustext.h"
#include "text_engine.h"

namespace StatusText {
namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

// x / 255 rounded, for x up to 255 * 255.
inline unsigned Div255(unsigned X) {
  X += 128;
  return (X + (X >> 8)) >> 8;
}

// Area cut to the target.
TArea Clip(const TTarget& Target, const TArea& Area) {
  TArea C;
  C.X = std::max(Area.X, 0);
  C.Y = std::max(Area.Y, 0);
  int Right = std::min<long long>(static_cast<long long>(Area.X) + std::max(Area.W, 0), Target.Width);
  int Bottom = std::min<long long>(static_cast<long long>(Area.Y) + std::max(Area.H, 0), Target.Height);
  C.W = std::max(Right - C.X, 0);
  C.H = std::max(Bottom - C.Y, 0);
  return C;
}

// Color at coverage Cov over one premultiplied pixel.
inline void Over(uint8_t* P, TRgb Color, unsigned Cov) {
  const unsigned Keep = 255 - Cov;
  P[0] = static_cast<uint8_t>(Div255(Color.B * Cov) + Div255(P[0] * Keep));
  P[1] = static_cast<uint8_t>(Div255(Color.G * Cov) + Div255(P[1] * Keep));
  P[2] = static_cast<uint8_t>(Div255(Color.R * Cov) + Div255(P[2] * Keep));
  P[3] = static_cast<uint8_t>(Cov + Div255(P[3] * Keep));
}

// Where a line may be cut without parting a mark or a joiner from the character before it.
bool StartsCluster(char32_t C) {
  return !((C >= 0x0300 && C <= 0x036F) || (C >= 0x0483 && C <= 0x0489) || (C >= 0x0591 && C <= 0x05C7) ||
           (C >= 0x0610 && C <= 0x061A) || (C >= 0x064B && C <= 0x065F) || C == 0x0670 ||
           (C >= 0x06D6 && C <= 0x06ED) || (C >= 0x0900 && C <= 0x0903) || (C >= 0x093A && C <= 0x094F) ||
           (C >= 0x1AB0 && C <= 0x1AFF) || (C >= 0x1DC0 && C <= 0x1DFF) || C == 0x200C || C == 0x200D ||
           (C >= 0x20D0 && C <= 0x20FF) || (C >= 0x3099 && C <= 0x309A) || (C >= 0xFE00 && C <= 0xFE0F) ||
           (C >= 0xFE20 && C <= 0xFE2F) || (C >= 0xE0100 && C <= 0xE01EF));
}

// Longest text a line this painter draws can take: more never fits any window.
constexpr size_t MaxLine = 4096;

} // namespace

bool ParseColor(const std::string& Text, TRgb* Out) {
  if (Text.size() != 7 || Text[0] != '#')
    return false;
  int V[6];
  for (int I = 0; I < 6; ++I)
    if ((V[I] = HexDigit(Text[static_cast<size_t>(I) + 1])) < 0)
      return false;
  Out->R = static_cast<uint8_t>(V[0] * 16 + V[1]);
  Out->G = static_cast<uint8_t>(V[2] * 16 + V[3]);
  Out->B = static_cast<uint8_t>(V[4] * 16 + V[5]);
  return true;
}

std::string ParseFont(const std::string& Text, TFont* Out) {
  size_t End = Text.find_last_not_of(' ');
  if (End == std::string::npos)
    return "--font needs a family, a size or both, such as \"DejaVu Sans 12\"";
  size_t Start = Text.find_first_not_of(' ');
  std::string Whole = Text.substr(Start, End + 1 - Start);
  size_t Space = Whole.rfind(' ');
  std::string Last = Space == std::string::npos ? Whole : Whole.substr(Space + 1);
  bool Numeric = !Last.empty() && Last.find_first_not_of("0123456789.") == std::string::npos &&
                 Last.find_first_of("0123456789") != std::string::npos && Last.find('.') == Last.rfind('.');
  TFont F;
  if (Numeric) {
    F.Points = std::strtod(Last.c_str(), nullptr);
    if (F.Points <= 0 || F.Points > 500)
      return "--font: the size must be above 0 and at most 500 points";
    if (Space != std::string::npos)
      F.Family = Whole.substr(0, Whole.find_last_not_of(' ', Space) + 1);
  } else {
    F.Family = Whole;
  }
  *Out = F;
  return {};
}

void ComposeMask(const TTarget& Target, const TArea& Area, const TMask& Mask, TRgb Color) {
  const TArea C = Clip(Target, Area);
  if (C.W == 0 || C.H == 0 || Mask.Width <= 0 || Mask.Height <= 0)
    return;
  // The mask's top left in the target: centred, or at the area's left when it is wider.
  const int Left = Area.X + std::max((Area.W - Mask.Width) / 2, 0);
  const int Top = Area.Y + (Area.H - Mask.Height) / 2;
  const int X0 = std::max(C.X, Left), X1 = std::min(C.X + C.W, Left + Mask.Width);
  const int Y0 = std::max(C.Y, Top), Y1 = std::min(C.Y + C.H, Top + Mask.Height);
  for (int Y = Y0; Y < Y1; ++Y) {
    const uint8_t* M = &Mask.Alpha[static_cast<size_t>(Y - Top) * static_cast<size_t>(Mask.Width)];
    uint8_t* Row = Target.Bits + static_cast<ptrdiff_t>(Y) * Target.Stride;
    for (int X = X0; X < X1; ++X)
      if (unsigned Cov = M[X - Left])
        Over(Row + static_cast<ptrdiff_t>(X) * 4, Color, Cov);
  }
}

void DrawProgress(const TTarget& Target, const TArea& Area, int Percent, TRgb Color) {
  const TArea C = Clip(Target, Area);
  if (C.W == 0 || C.H == 0)
    return;
  Percent = std::clamp(Percent, 0, 100);
  constexpr unsigned Track = 64; // a quarter: the bar's extent shows, the picture still shows through
  const long long FillEnd = static_cast<long long>(Area.X) + static_cast<long long>(Area.W) * Percent / 100;
  for (int Y = C.Y; Y < C.Y + C.H; ++Y) {
    uint8_t* Row = Target.Bits + static_cast<ptrdiff_t>(Y) * Target.Stride;
    for (int X = C.X; X < C.X + C.W; ++X)
      Over(Row + static_cast<ptrdiff_t>(X) * 4, Color, X < FillEnd ? 255 : Track);
  }
}

std::u32string DecodeUtf8(const std::string& Utf8, size_t MaxCodePoints) {
  std::u32string Out;
  const auto* S = reinterpret_cast<const unsigned char*>(Utf8.data());
  const size_t N = Utf8.size();
  size_t I = 0;
  while (I < N && Out.size() < MaxCodePoints) {
    unsigned char B = S[I];
    char32_t C;
    size_t Len;
    if (B < 0x80) {
      C = B;
      Len = 1;
    } else if (B >= 0xC2 && B <= 0xDF) {
      C = B & 0x1F;
      Len = 2;
    } else if (B >= 0xE0 && B <= 0xEF) {
      C = B & 0x0F;
      Len = 3;
    } else if (B >= 0xF0 && B <= 0xF4) {
      C = B & 0x07;
      Len = 4;
    } else {
      Out.push_back(0xFFFD);
      ++I;
      continue;
    }
    size_t K = 1;
    for (; K < Len && I + K < N && (S[I + K] & 0xC0) == 0x80; ++K)
      C = C << 6 | (S[I + K] & 0x3F);
    const bool Bad = K < Len || (Len == 3 && C < 0x800) || (Len == 4 && (C < 0x10000 || C > 0x10FFFF)) ||
                     (C >= 0xD800 && C <= 0xDFFF);
    if (Bad) {
      Out.push_back(0xFFFD);
      I += K; // a broken sequence counts once, up to the byte that broke it
      continue;
    }
    Out.push_back(C < 0x20 || C == 0x7F ? U' ' : C);
    I += Len;
  }
  return Out;
}

TTextPainter::TTextPainter(TFont AFont, TRgb AColor, int ADpi)
    : Font(std::move(AFont)), Color(AColor), Dpi(ADpi) {}

TTextPainter::~TTextPainter() = default;

bool TTextPainter::Render(const std::string& Utf8, int MaxWidth, TMask* Out, std::string* Error) {
  *Out = TMask();
  if (!Engine && EngineError.empty()) {
    Engine = CreateTextEngine(Font, Dpi, &EngineError);
    if (!Engine && EngineError.empty())
      EngineError = "no font";
  }
  if (!Engine) {
    *Error = EngineError;
    return false;
  }
  std::u32string Text = DecodeUtf8(Utf8, MaxLine + 1);
  if (Text.empty() || MaxWidth <= 0)
    return true;
  const bool Truncated = Text.size() > MaxLine;
  if (!Truncated && Engine->Measure(Text) <= MaxWidth) {
    Engine->Rasterise(Text, Out);
    return true;
  }
  // The longest start that fits with an ellipsis after it; widths grow with the start's length.
  auto WithEllipsis = [&](size_t N) {
    std::u32string S = Text.substr(0, N);
    while (!S.empty() && S.back() == U' ')
      S.pop_back();
    return S + U'\u2026';
  };
  size_t Lo = 0, Hi = std::min(Text.size(), MaxLine);
  if (Engine->Measure(WithEllipsis(0)) > MaxWidth)
    return true; // not even the ellipsis fits
  while (Lo < Hi) {
    size_t Mid = (Lo + Hi + 1) / 2;
    while (Mid > Lo + 1 && !StartsCluster(Text[Mid]))
      --Mid;
    if (Engine->Measure(WithEllipsis(Mid)) <= MaxWidth)
      Lo = Mid;
    else
      Hi = Mid - 1;
  }
  while (Lo > 0 && !StartsCluster(Text[Lo]))
    --Lo;
  Engine->Rasterise(WithEllipsis(Lo), Out);
  return true;
}

bool TTextPainter::Draw(const TTarget& Target, const TArea& Area, const std::string& Utf8,
                        std::string* Error) {
  TMask Mask;
  if (!Render(Utf8, Area.W, &Mask, Error))
    return false;
  ComposeMask(Target, Area, Mask, Color);
  return true;
}

} // namespace StatusText
