#include "se_controls.h"

#include <cstring>
#include <windows.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "typinfo.h"

namespace {

using TUpdateLayeredWindow = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                           DWORD);

// Looked up by name at start-up rather than linked, as the window library is asked for it.
TUpdateLayeredWindow LookupUpdateLayeredWindow() {
  HMODULE User32 = LoadLibraryW(L"user32.dll");
  if (!User32)
    return nullptr;
  FARPROC Proc = GetProcAddress(User32, "UpdateLayeredWindow");
  return reinterpret_cast<TUpdateLayeredWindow>(reinterpret_cast<void (*)()>(Proc));
}

const TUpdateLayeredWindow UpdateLayeredWindowPtr = LookupUpdateLayeredWindow();

constexpr UINT_PTR SplashTimerId = 1;
constexpr UINT SplashTimerPeriod = 1;
constexpr int FadeStep = 17;
constexpr DWORD StepSpacing = 5;

} // namespace

TseLayeredSplashForm::TseLayeredSplashForm(TComponent* AOwner)
    : TComponent(AOwner), Buffer(std::make_unique<TseBitmap>()) {
  FForm = As<TCustomForm>(AOwner);
  if (!FForm)
    return;
  FForm->SetAutoSize(false);
  FForm->SetAutoScroll(false);
  FForm->SetBorderStyle(bsNone);
  if (FForm->InState(csDesigning))
    return;
  OldWindowProc = FForm->WindowProc();
  FForm->SetWindowProc([this](TMessage& M) { LayeredWndProc(M); });
  HWND Wnd = FForm->Handle();
  SetWindowLongW(Wnd, GWL_EXSTYLE, GetWindowLongW(Wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
}

TseLayeredSplashForm::~TseLayeredSplashForm() {
  Buffer.reset();
  if (FPngImageStorage)
    RemoveFreeNotification(FPngImageStorage);
  if (!InState(csDesigning) && FForm)
    FForm->SetWindowProc(OldWindowProc);
}

void TseLayeredSplashForm::Loaded() {
  TComponent::Loaded();
  UpdateLayeredImage();
}

void TseLayeredSplashForm::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPngImageStorage)
    FPngImageStorage = nullptr;
}

void TseLayeredSplashForm::SetPngImageStorage(TsePngImageStorage* Value) {
  if (Value == FPngImageStorage)
    return;
  if (FPngImageStorage)
    RemoveFreeNotification(FPngImageStorage);
  FPngImageStorage = Value;
  if (Value)
    Value->FreeNotification(this);
}

void TseLayeredSplashForm::UpdateLayeredImage() {
  if (InState(csDesigning) || !FForm)
    return;
  TsePngImage* Picture = nullptr;
  if (FPngImageStorage && FPngImageIndex >= 0 && FPngImageIndex < FPngImageStorage->PngImages()->Count())
    Picture = FPngImageStorage->PngImages()->GetItem(FPngImageIndex)->PngImage();
  if (!Picture || Picture->Empty())
    return;
  Buffer->SetAlphaBlend(true);
  PngToBuffer(Buffer.get(), Picture);
  FForm->SetBounds(FForm->Left(), FForm->Top(), Buffer->Width(), Buffer->Height());
  SetLayeredAlpha(255);
}

void TseLayeredSplashForm::SetLayeredAlpha(int Value) {
  if (InState(csDesigning) || !FForm || Buffer->Width() == 0)
    return;
  if (!UpdateLayeredWindowPtr)
    throw EOSError("UpdateLayeredWindow is not available in user32.dll");
  POINT DestPos = {FForm->Left(), FForm->Top()};
  SIZE Size = {Buffer->Width(), Buffer->Height()};
  POINT SrcPos = {0, 0};
  BLENDFUNCTION Blend;
  Blend.BlendOp = AC_SRC_OVER;
  Blend.BlendFlags = 0;
  Blend.SourceConstantAlpha = static_cast<BYTE>(Value);
  Blend.AlphaFormat = AC_SRC_ALPHA;
  UpdateLayeredWindowPtr(FForm->Handle(), nullptr, &DestPos, &Size, Buffer->DC(), &SrcPos, 0, &Blend,
                         ULW_ALPHA);
}

void TseLayeredSplashForm::LayeredWndProc(TMessage& Message) {
  switch (Message.Msg) {
  case WM_SHOWWINDOW:
    if (Message.WParam != 0) {
      FFormVisible = true;
      if (!FOnShowAnimation) {
        OldWindowProc(Message);
        return;
      }
      // Fully transparent before the window first appears; the fade starts once the show is done.
      SetLayeredAlpha(0);
      OldWindowProc(Message);
      SetTimer(FForm->Handle(), SplashTimerId, SplashTimerPeriod, nullptr);
    } else {
      if (FFormVisible) {
        FFormVisible = false;
        if (FOnHideAnimation)
          FadeOut();
      }
      OldWindowProc(Message);
    }
    return;
  case WM_TIMER:
    KillTimer(FForm->Handle(), SplashTimerId);
    FadeIn();
    OldWindowProc(Message);
    return;
  default:
    OldWindowProc(Message);
  }
}

// Busy-waits on the tick count by design: the fade owns the thread for its 15 steps.
void TseLayeredSplashForm::FadeIn() {
  int Level = 0;
  DWORD Last = 0;
  while (Level < 255) {
    if (static_cast<DWORD>(GetTickCount() - Last) <= StepSpacing)
      continue;
    Last = GetTickCount();
    Level = Level + FadeStep > 255 ? 255 : Level + FadeStep;
    SetLayeredAlpha(Level);
  }
}

void TseLayeredSplashForm::FadeOut() {
  int Level = 255;
  DWORD Last = 0;
  while (Level > 0) {
    if (static_cast<DWORD>(GetTickCount() - Last) <= StepSpacing)
      continue;
    Last = GetTickCount();
    Level = Level - FadeStep < 0 ? 0 : Level - FadeStep;
    SetLayeredAlpha(Level);
  }
}

namespace {

#if defined(__SSE2__)
// Two pixels' channels on 16-bit lanes times their own alpha, the alpha lanes times 255. Forced
// inline: at -Os a call per four pixels cost a quarter of the loop.
[[gnu::always_inline]] inline __m128i ScaleByAlpha(__m128i Channels) {
  const __m128i Colours = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i Opaque = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  __m128i A = _mm_shufflehi_epi16(_mm_shufflelo_epi16(Channels, 0xFF), 0xFF);
  A = _mm_or_si128(_mm_and_si128(A, Colours), Opaque);
  const __m128i T = _mm_add_epi16(_mm_mullo_epi16(Channels, A), _mm_set1_epi16(0x80));
  return _mm_srli_epi16(_mm_add_epi16(T, _mm_srli_epi16(T, 8)), 8);
}
#endif

// Each colour times its alpha over 255, rounded to nearest (exact for every pair of bytes): the
// premultiplied colour the layered update blends, which limiting to alpha matches only at 0 and 255.
void PremultiplyRow(uint8_t* P, int Width) {
  int X = 0;
#if defined(__SSE2__)
  // Four pixels at a time on 16-bit lanes, by the same rounding; the alpha lane is multiplied by
  // 255, which the rounding keeps exactly. Scalar, this loop was a quarter of the instructions the
  // program ran before its first frame.
  const __m128i Zero = _mm_setzero_si128();
  for (; X + 4 <= Width; X += 4, P += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(P),
        _mm_packus_epi16(ScaleByAlpha(_mm_unpacklo_epi8(V, Zero)), ScaleByAlpha(_mm_unpackhi_epi8(V, Zero))));
  }
#endif
  for (; X < Width; ++X, P += 4) {
    const uint32_t A = P[3];
    if (A == 255)
      continue;
    for (int I = 0; I < 3; ++I) {
      const uint32_t T = P[I] * A + 128;
      P[I] = static_cast<uint8_t>((T + (T >> 8)) >> 8);
    }
  }
}

} // namespace

void PngToBuffer(TseBitmap* Buffer, TsePngImage* Picture) {
  const int W = Picture->Width();
  const int H = Picture->Height();
  Buffer->SetSize(W, H);
  // Without an alpha channel the picture's own alpha comes from tRNS: 0 on the key colour of grey
  // and RGB pictures (compared at full sample depth), each palette entry's alpha otherwise.
  const bool Trns = Picture->TransparencyMode() != ptmNone;
  // 8-bit RGB rows (the usual splash picture) are read in place: a GetPixel call per pixel was the
  // largest share of the program's own work before its first frame.
  const bool Rgb8 =
      W > 0 && Picture->Header().BitDepth == 8 &&
      (Picture->Header().ColorType == COLOR_RGB || Picture->Header().ColorType == COLOR_RGBALPHA);
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Alpha = Picture->AlphaScanline(Y);
    const uint8_t* Rgb = Rgb8 ? Picture->Scanline(Y) : nullptr;
    uint8_t* P = Buffer->GetScanLine(Y);
    if (Rgb && Alpha) {
      // The usual picture, without a branch per pixel.
      // Four bytes read per pixel (its red, green, blue and the next one's red), so the row's
      // last pixel, whose next byte may lie past the picture, goes on its own.
      int X = 0;
      for (; X < W - 1; ++X, P += 4, Rgb += 3) {
        uint32_t V;
        std::memcpy(&V, Rgb, 4);
        const uint32_t Px = __builtin_bswap32(V) >> 8 | static_cast<uint32_t>(Alpha[X]) << 24;
        std::memcpy(P, &Px, 4); // every target is little-endian, as the buffer's layout assumes
      }
      P[0] = Rgb[2];
      P[1] = Rgb[1];
      P[2] = Rgb[0];
      P[3] = Alpha[X];
      PremultiplyRow(Buffer->GetScanLine(Y), W);
      continue;
    }
    for (int X = 0; X < W; ++X, P += 4) {
      const uint32_t C = Rgb ? Rgb[3 * X] | Rgb[3 * X + 1] << 8 | static_cast<uint32_t>(Rgb[3 * X + 2]) << 16
                             : Picture->GetPixel(X, Y);
      P[0] = static_cast<uint8_t>(C >> 16);
      P[1] = static_cast<uint8_t>(C >> 8);
      P[2] = static_cast<uint8_t>(C);
      P[3] = Alpha ? Alpha[X] : (Trns ? Picture->GetAlpha(X, Y) : 255);
    }
    PremultiplyRow(Buffer->GetScanLine(Y), W);
  }
  // No CheckRGBA: a premultiplied colour never exceeds its alpha, so it would change nothing, at
  // the cost of another pass over every pixel.
}

void TseLayeredSplashForm::RegisterClasses() {
  static const bool Done = [] {
    TsePngImageStorage::RegisterClasses();
    PublishClass<TseLayeredSplashForm, TComponent>()
        .Property<bool>("OnShowAnimation", [](TseLayeredSplashForm& S, bool V) { S.SetOnShowAnimation(V); })
        .Property<bool>("OnHideAnimation", [](TseLayeredSplashForm& S, bool V) { S.SetOnHideAnimation(V); })
        .Reference<TsePngImageStorage>(
            "PngImageStorage",
            [](TseLayeredSplashForm& S, TsePngImageStorage* V) { S.SetPngImageStorage(V); })
        .Property<int32_t>("PngImageIndex", [](TseLayeredSplashForm& S, int32_t V) { S.SetPngImageIndex(V); })
        .Property<int>("Left", [](TseLayeredSplashForm&, int) {})
        .Property<int>("Top", [](TseLayeredSplashForm&, int) {});
    return true;
  }();
  (void)Done;
}
