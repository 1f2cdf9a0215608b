// Showing, timers and the message loop, with no X server (headless mode).
#include "backend_test_util.h"

namespace {

using Loop = HeadlessTest;

TEST_F(Loop, ShowAndHideTellTheSinkFirstAndOnlyOnChange) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  // Starts as true so that the first check fails if the handler is never called.
  bool VisibleWhenTold = true;
  Sink.OnMessage = [&](TMessage&) { VisibleWhenTold = X11Testing::StateOf(Wnd).Visible; };
  // The sink hears of the change while the old state still holds: hidden when told of a show,
  // visible when told of a hide.
  Platform::ShowWindow(Wnd, true);
  EXPECT_FALSE(VisibleWhenTold);
  // Already visible, so this sends nothing; three calls leave two messages.
  Platform::ShowWindow(Wnd, true);
  Platform::ShowWindow(Wnd, false);
  EXPECT_TRUE(VisibleWhenTold);
  ASSERT_EQ(Sink.Kinds(), (std::vector<uint32_t>{WM_SHOWWINDOW, WM_SHOWWINDOW}));
  EXPECT_EQ(Sink.Messages[0].WParam, 1u);
  EXPECT_EQ(Sink.Messages[1].WParam, 0u);
  EXPECT_FALSE(X11Testing::StateOf(Wnd).Visible);
}

TEST_F(Loop, TimersRepeatUntilKilledAndReachTheirWindow) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  int Fired = 0;
  Sink.OnMessage = [&](TMessage& M) {
    ASSERT_EQ(M.Msg, UINT(WM_TIMER));
    ASSERT_EQ(M.WParam, 7u);
    // A single SetTimer call must fire three times. Killing the timer from inside its own handler
    // is allowed, and the value given to PostQuit becomes the result of RunMessageLoop.
    if (++Fired == 3) {
      KillTimer(Wnd, 7);
      Platform::PostQuit(5);
    }
  };
  ASSERT_EQ(SetTimer(Wnd, 7, 1, nullptr), 7u);
  EXPECT_EQ(Platform::RunMessageLoop(), 5);
  EXPECT_EQ(Fired, 3);
  EXPECT_FALSE(KillTimer(Wnd, 7)); // already gone
}

TEST_F(Loop, SetTimerAgainReplacesTheTimerAndEachIdFiresOnItsOwn) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  std::vector<uintptr_t> Ids;
  Sink.OnMessage = [&](TMessage& M) {
    Ids.push_back(M.WParam);
    if (Ids.size() == 6)
      Platform::PostQuit(0);
  };
  // About 17 minutes. If the second call for id 1 were ignored, all six messages would come from
  // id 2 and the count for id 1 would fail.
  SetTimer(Wnd, 1, 1000000, nullptr);
  SetTimer(Wnd, 1, 1, nullptr); // now quick
  SetTimer(Wnd, 2, 1, nullptr);
  Platform::RunMessageLoop();
  KillTimer(Wnd, 1);
  KillTimer(Wnd, 2);
  // Exactly six: the loop delivers no further timer message once the quit is posted.
  EXPECT_EQ(std::count(Ids.begin(), Ids.end(), 1u) + std::count(Ids.begin(), Ids.end(), 2u), 6);
  // The split between the timers is not fixed (4 and 2 passes, 5 and 1 does not); each only has to
  // get its turn.
  EXPECT_GE(std::count(Ids.begin(), Ids.end(), 1u), 2);
  EXPECT_GE(std::count(Ids.begin(), Ids.end(), 2u), 2);
}

TEST_F(Loop, DestroyingAWindowStopsItsTimers) {
  TRecordingSink Sink, Other;
  HWND Wnd = MakeWindow(Sink);
  HWND Keeper = MakeWindow(Other);
  SetTimer(Wnd, 1, 1, nullptr);
  Platform::DestroyWindow(Wnd);
  Other.OnMessage = [&](TMessage&) { Platform::PostQuit(0); };
  // Keeper's timer keeps the loop running for 5 ms, long enough for the destroyed window's 1 ms
  // timer to have come due if it had survived.
  SetTimer(Keeper, 1, 5, nullptr);
  Platform::RunMessageLoop();
  EXPECT_TRUE(Sink.Messages.empty());
  EXPECT_EQ(SetTimer(Wnd, 1, 1, nullptr), 0u); // a stale window takes no timer
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Loop, TimerProcIsCalledInsteadOfTheWindow) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  // Static because the callback is a plain function pointer, so its lambda cannot capture locals.
  static HWND ProcWnd;
  static UINT_PTR ProcId;
  // Statics outlive the test body, so a repeated run in the same process would otherwise start
  // with an old handle.
  ProcWnd = nullptr;
  SetTimer(Wnd, 3, 1, [](HWND W, UINT Msg, UINT_PTR Id, DWORD) {
    ASSERT_EQ(Msg, UINT(WM_TIMER));
    ProcWnd = W;
    ProcId = Id;
    KillTimer(W, Id);
    Platform::PostQuit(0);
  });
  Platform::RunMessageLoop();
  EXPECT_EQ(ProcWnd, Wnd);
  EXPECT_EQ(ProcId, 3u);
  EXPECT_TRUE(Sink.Messages.empty());
}

TEST_F(Loop, QuitWaitsInTheQueueWhileProcessMessagesRuns) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  Platform::PostQuit(9);
  SetTimer(Wnd, 1, 1, nullptr);
  // The quit is already pending here. ProcessMessages must neither consume it nor wait, so that
  // the loop below still finds it and returns 9.
  Platform::ProcessMessages(); // must return, leaving the request
  EXPECT_EQ(Platform::RunMessageLoop(), 9);
  KillTimer(Wnd, 1);
}

TEST_F(Loop, ProcessMessagesFiresTimersThatAreDue) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  SetTimer(Wnd, 4, 1, nullptr);
  // ProcessMessages does not wait for a timer, so the first calls may come before the 1 ms is up;
  // polling goes on until the message arrives.
  while (Sink.Messages.empty())
    Platform::ProcessMessages();
  EXPECT_EQ(Sink.Messages[0].WParam, 4u);
}

// With no timer, no posted quit and no X connection, nothing could ever wake the loop, so it
// throws.
TEST_F(Loop, AHeadlessLoopWithNothingToWaitForFailsInsteadOfHanging) {
  EXPECT_THROW(Platform::RunMessageLoop(), EOSError);
}

TEST_F(Loop, RecorderKeepsTimerCalls) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  X11Testing::TRecorder Rec;
  SetTimer(Wnd, 11, 25, nullptr);
  KillTimer(Wnd, 11);
  // Id 12 was never set. The failed call is recorded too, with result 0, where the kill of id 11
  // has 1.
  KillTimer(Wnd, 12);
  ASSERT_EQ(Rec.Timers.size(), 3u);
  EXPECT_TRUE(Rec.Timers[0].Set);
  EXPECT_EQ(Rec.Timers[0].Wnd, Wnd);
  EXPECT_EQ(Rec.Timers[0].Id, 11u);
  EXPECT_EQ(Rec.Timers[0].Elapse, 25u);
  EXPECT_FALSE(Rec.Timers[1].Set);
  EXPECT_EQ(Rec.Timers[1].Result, 1u);
  EXPECT_EQ(Rec.Timers[2].Result, 0u);
}

TEST_F(Loop, WindowStateFollowsTheCalls) {
  TRecordingSink Sink;
  HWND Wnd = MakeWindow(Sink);
  // The last two numbers are width and height, not right and bottom edges, and a negative left is
  // kept as given.
  Platform::SetBounds(Wnd, -5, 6, 70, 80);
  Platform::SetCaption(Wnd, "Splash ü");
  auto S = X11Testing::StateOf(Wnd);
  EXPECT_EQ(S.Caption, "Splash ü");
  EXPECT_EQ((std::vector<int>{S.Left, S.Top, S.Width, S.Height}), (std::vector<int>{-5, 6, 70, 80}));
  auto M = Platform::PrimaryMonitorRect();
  EXPECT_EQ((std::vector<int>{M.Left, M.Top, M.Right, M.Bottom}), (std::vector<int>{0, 0, 1600, 900}));
  Platform::DestroyWindow(Wnd);
  // On a destroyed window these calls throw, unlike SetTimer, which returns 0 and sets the last
  // error.
  EXPECT_THROW(Platform::SetBounds(Wnd, 0, 0, 1, 1), EOSError);
  EXPECT_THROW(Platform::DestroyWindow(Wnd), EOSError);
}

} // namespace
