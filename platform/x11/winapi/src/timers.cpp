#include "timers.h"

#include <algorithm>
#include <vector>

#include "window.h"

namespace WinApi {
namespace {

struct TTimer {
  HWND Wnd;
  UINT_PTR Id;
  TClock::duration Period;
  TIMERPROC Proc;
  TClock::time_point Due;
};

std::vector<TTimer>& Timers() {
  static std::vector<TTimer> T;
  return T;
}

std::vector<TTimer>::iterator Locate(HWND Wnd, UINT_PTR Id) {
  auto& T = Timers();
  return std::find_if(T.begin(), T.end(), [&](const TTimer& X) { return X.Wnd == Wnd && X.Id == Id; });
}

UINT_PTR Arm(HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc) {
  if (Wnd && !Find(Wnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A thread timer (no window) gets a fresh id unless it names one of its own.
  if (!Wnd && Locate(nullptr, Id) == Timers().end()) {
    static UINT_PTR NextId = 0x7FF0;
    do
      ++NextId;
    while (NextId == 0 || Locate(nullptr, NextId) != Timers().end());
    Id = NextId;
  }
  // The system's shortest period is a millisecond.
  const auto Period = std::chrono::milliseconds(std::max<UINT>(Elapse, 1));
  auto It = Locate(Wnd, Id);
  if (It == Timers().end()) {
    Timers().push_back({Wnd, Id, Period, Proc, TClock::now() + Period});
  } else {
    It->Period = Period;
    It->Proc = Proc;
    It->Due = TClock::now() + Period;
  }
  return Wnd ? (Id ? Id : 1) : Id;
}

} // namespace

std::optional<TClock::time_point> NextTimerDue() {
  std::optional<TClock::time_point> Next;
  for (const TTimer& T : Timers())
    if (!Next || T.Due < *Next)
      Next = T.Due;
  return Next;
}

void FireDueTimers() {
  const auto Now = TClock::now();
  struct TDue {
    HWND Wnd;
    UINT_PTR Id;
    TClock::time_point Due;
  };
  std::vector<TDue> Due;
  for (const TTimer& T : Timers())
    if (T.Due <= Now)
      Due.push_back({T.Wnd, T.Id, T.Due});
  std::sort(Due.begin(), Due.end(), [](const TDue& A, const TDue& B) { return A.Due < B.Due; });
  for (const TDue& D : Due) {
    // An earlier handler may have killed or re-armed this one.
    auto It = Locate(D.Wnd, D.Id);
    if (It == Timers().end() || It->Due > Now)
      continue;
    // Like WM_TIMER, a late timer fires once, not once per missed period.
    It->Due += It->Period;
    if (It->Due <= Now)
      It->Due = Now + It->Period;
    TIMERPROC Proc = It->Proc;
    if (Proc)
      Proc(D.Wnd, WM_TIMER, D.Id, GetTickCount());
    else if (D.Wnd)
      Deliver(D.Wnd, WM_TIMER, D.Id, 0);
  }
}

void RemoveTimers(HWND Wnd) {
  auto& T = Timers();
  std::erase_if(T, [&](const TTimer& X) { return X.Wnd == Wnd; });
}

void RemoveAllTimers() {
  Timers().clear();
}

} // namespace WinApi

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  return WinApi::Arm(hWnd, nIDEvent, uElapse, lpTimerFunc);
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto It = WinApi::Locate(hWnd, uIDEvent);
  BOOL Result = It != WinApi::Timers().end();
  if (Result)
    WinApi::Timers().erase(It);
  else
    SetLastError(hWnd && !WinApi::Find(hWnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
  return Result;
}
