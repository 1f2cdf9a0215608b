// Failure injection, call recording and the replaceable clock of x11_testing.h, put between the
// callers and the backend at link time (ld --wrap): every call a test program makes to these
// functions, the components' included, reaches the __wrap_ version here, which calls the
// backend's own (__real_) one.
#include <optional>

#include "gdi.h"
#include "sysutils.h"
#include "window.h"
#include "x11_testing.h"

extern "C" {
BOOL __real_UpdateLayeredWindow(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
UINT_PTR __real_SetTimer(HWND, UINT_PTR, UINT, TIMERPROC);
BOOL __real_KillTimer(HWND, UINT_PTR);
HBITMAP __real_CreateDIBSection(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
HDC __real_CreateCompatibleDC(HDC);
HGDIOBJ __real_SelectObject(HDC, HGDIOBJ);
DWORD __real_GetTickCount();
}

namespace X11Testing {
namespace {

TRecorder* ActiveRecorder = nullptr;
std::optional<TFailure> ArmedFailure;
TTickSource TickSource = nullptr;

// True once for a failure armed with FailNext.
bool TakeFailure(TFailure What) {
  if (ArmedFailure != What)
    return false;
  ArmedFailure.reset();
  return true;
}

// Copies what a call would push.
TUpdateLayeredCall Describe(HWND Wnd, HDC DstDC, POINT* Dst, SIZE* Size, HDC SrcDC, POINT* SrcPoint,
                            COLORREF Key, BLENDFUNCTION* Blend, DWORD Flags) {
  TUpdateLayeredCall C;
  C.Wnd = Wnd;
  C.DstDC = DstDC;
  if (Dst)
    C.Dst = *Dst;
  if (Size)
    C.Size = *Size;
  C.SrcDC = SrcDC;
  if (SrcPoint)
    C.SrcPoint = *SrcPoint;
  C.Key = Key;
  if (Blend)
    C.Blend = *Blend;
  C.Flags = Flags;
  HDC__* Dc = WinApi::FindDC(SrcDC);
  HWND__* W = WinApi::Find(Wnd);
  if (!Dc || !Dc->Selected || (!Size && !W))
    return C;
  const HBITMAP__& B = *Dc->Selected;
  const LONG X = SrcPoint ? SrcPoint->x : 0, Y = SrcPoint ? SrcPoint->y : 0;
  const LONG Cx = Size ? Size->cx : W->Width, Cy = Size ? Size->cy : W->Height;
  if (X < 0 || Y < 0 || Cx <= 0 || Cy <= 0 || X + Cx > B.Width || Y + Cy > B.Height)
    return C;
  C.Width = Cx;
  C.Height = Cy;
  for (LONG R = 0; R < Cy; ++R)
    C.Pixels.insert(C.Pixels.end(), B.Row(Y + R) + X, B.Row(Y + R) + X + Cx);
  return C;
}

void RecordTimer(bool Set, HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc, UINT_PTR Result) {
  if (ActiveRecorder)
    ActiveRecorder->Timers.push_back({Set, Wnd, Id, Elapse, Proc, Result});
}

} // namespace

void FailNext(TFailure What) {
  ArmedFailure = What;
}

TRecorder::TRecorder() {
  if (ActiveRecorder)
    throw EOSError("X11Testing::TRecorder: another recorder is active");
  ActiveRecorder = this;
}

TRecorder::~TRecorder() {
  ActiveRecorder = nullptr;
}

TTickSource SetTickSource(TTickSource Source) {
  TTickSource Old = TickSource;
  TickSource = Source;
  return Old;
}

} // namespace X11Testing

using namespace X11Testing;

extern "C" {

BOOL __wrap_UpdateLayeredWindow(HWND hWnd, HDC hdcDst, POINT* pptDst, SIZE* psize, HDC hdcSrc, POINT* pptSrc,
                                COLORREF crKey, BLENDFUNCTION* pblend, DWORD dwFlags) {
  if (!ActiveRecorder)
    return __real_UpdateLayeredWindow(hWnd, hdcDst, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags);
  auto Call = Describe(hWnd, hdcDst, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags);
  const BOOL Result =
      __real_UpdateLayeredWindow(hWnd, hdcDst, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags);
  Call.Result = Result;
  if (ActiveRecorder)
    ActiveRecorder->UpdateLayered.push_back(std::move(Call));
  return Result;
}

UINT_PTR __wrap_SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  const UINT_PTR Result = __real_SetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc);
  RecordTimer(true, hWnd, nIDEvent, uElapse, lpTimerFunc, Result);
  return Result;
}

BOOL __wrap_KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  const BOOL Result = __real_KillTimer(hWnd, uIDEvent);
  RecordTimer(false, hWnd, uIDEvent, 0, nullptr, static_cast<UINT_PTR>(Result));
  return Result;
}

HBITMAP __wrap_CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset) {
  if (TakeFailure(TFailure::CreateDIBSection)) {
    if (ppvBits)
      *ppvBits = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return __real_CreateDIBSection(hdc, pbmi, usage, ppvBits, hSection, offset);
}

HDC __wrap_CreateCompatibleDC(HDC hdc) {
  if (TakeFailure(TFailure::CreateCompatibleDC)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return __real_CreateCompatibleDC(hdc);
}

HGDIOBJ __wrap_SelectObject(HDC hdc, HGDIOBJ h) {
  if (TakeFailure(TFailure::SelectObject)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return __real_SelectObject(hdc, h);
}

DWORD __wrap_GetTickCount() {
  return TickSource ? static_cast<DWORD>(TickSource()) : __real_GetTickCount();
}

} // extern "C"
