// The kernel32 and user32 odds and ends: modules, the tick count, window longs.
#include "backend_test_util.h"

#include <time.h>

namespace {

using TUpdateLayeredWindow = BOOL (*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

TEST(GetProcAddress, FindsUpdateLayeredWindowInUser32) {
  for (const wchar_t* Name :
       {L"user32.dll", L"USER32.DLL", L"user32", L"C:\\Windows\\System32\\user32.dll"}) {
    HMODULE M = LoadLibraryW(Name);
    ASSERT_NE(M, nullptr);
    FARPROC P = GetProcAddress(M, "UpdateLayeredWindow");
    ASSERT_NE(P, nullptr);
    auto F = reinterpret_cast<TUpdateLayeredWindow>(reinterpret_cast<void (*)()>(P));
    EXPECT_EQ(F, &UpdateLayeredWindow);
    EXPECT_TRUE(FreeLibrary(M));
  }
}

TEST(GetProcAddress, UnknownNamesGiveNothing) {
  EXPECT_EQ(LoadLibraryW(L"dwmapi.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  HMODULE M = LoadLibraryW(L"user32.dll");
  EXPECT_EQ(GetProcAddress(M, "UpdateLayeredWindowIndirect"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(M, "CreateDIBSection"), nullptr);                     // lives in gdi32
  EXPECT_EQ(GetProcAddress(M, reinterpret_cast<LPCSTR>(uintptr_t(5))), nullptr); // by ordinal
  EXPECT_NE(GetProcAddress(LoadLibraryW(L"gdi32.dll"), "CreateDIBSection"), nullptr);
}

uint64_t Ticks = 0;
uint64_t FakeTicks() {
  return Ticks;
}

TEST(GetTickCount, IsTheClockModulo2To32) {
  auto Old = X11Testing::SetTickSource(FakeTicks);
  Ticks = 0xFFFFFFF0ull;
  const DWORD Before = GetTickCount();
  Ticks += 0x20;
  const DWORD After = GetTickCount();
  X11Testing::SetTickSource(Old);
  EXPECT_EQ(Before, 0xFFFFFFF0u);
  EXPECT_EQ(After, 0x10u);
  EXPECT_EQ(static_cast<DWORD>(After - Before), 0x20u); // how callers measure spacing across the wrap
}

TEST(GetTickCount, SystemClockNeverGoesBack) {
  DWORD A = GetTickCount(), B = GetTickCount();
  EXPECT_LT(static_cast<DWORD>(B - A), 0x80000000u);
}

// A fade waits for its next step by asking for the tick over and over: a millisecond is told at
// most twice (a step asks once to see its time has come and once to note it), then the clock waits
// for the next one instead of letting the caller spin, and it never runs ahead of the system's
// monotonic clock.
TEST(GetTickCount, AskedOverAndOverItTellsEachMillisecondAtMostTwice) {
  auto Now = [] {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<DWORD>(static_cast<uint64_t>(T.tv_sec) * 1000 +
                              static_cast<uint64_t>(T.tv_nsec) / 1000000);
  };
  DWORD Last = GetTickCount();
  int TimesLast = 1;
  for (int I = 0; I < 40; ++I) {
    const DWORD Tick = GetTickCount();
    EXPECT_LT(static_cast<DWORD>(Tick - Last), 0x80000000u) << "the tick went back";
    EXPECT_LT(static_cast<DWORD>(Now() - Tick), 0x80000000u) << "the tick ran ahead of the clock";
    TimesLast = Tick == Last ? TimesLast + 1 : 1;
    EXPECT_LE(TimesLast, 2) << "millisecond " << Tick << " told over and over";
    Last = Tick;
  }
}

using WindowLong = HeadlessTest;

TEST_F(WindowLong, ExStyleKeepsWhatWasSetAndReturnsThePrevious) {
  TRecordingSink Sink;
  Platform::TWindowParams P;
  P.Width = P.Height = 10;
  P.StayOnTop = true;
  P.Borderless = true;
  HWND Wnd = Platform::CreateNativeWindow(P, &Sink);
  EXPECT_EQ(GetWindowLongW(Wnd, GWL_EXSTYLE), LONG(WS_EX_TOPMOST));
  EXPECT_EQ(SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_TOPMOST | WS_EX_LAYERED), LONG(WS_EX_TOPMOST));
  EXPECT_EQ(GetWindowLongW(Wnd, GWL_EXSTYLE), LONG(WS_EX_TOPMOST | WS_EX_LAYERED));
  EXPECT_EQ(GetWindowLongW(Wnd, GWL_STYLE) & LONG(WS_POPUP), LONG(WS_POPUP));
  EXPECT_EQ(GetWindowLongW(Wnd, 12345), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  Platform::DestroyWindow(Wnd);
  EXPECT_EQ(GetWindowLongW(Wnd, GWL_EXSTYLE), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

} // namespace
