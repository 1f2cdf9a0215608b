#include "launcher.h"

#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <memory>
#include <windows.h>

#include "Unit1.h"
#include "alarm.h"
#include "options.h"
#include "notify.h"
#include "picture_file.h"
#include "process.h"
#include "readiness.h"
#include "status_channel.h"
#include "status_view.h"

namespace {
using namespace Launcher;

constexpr int UsageError = 2;

struct TRun {
  const TLaunchOptions* Options = nullptr;
  std::unique_ptr<TsePngImage> Picture;
  bool HasArea = false;
  Platform::TRect Area; // the chosen monitor's work area
  bool Started = false;
  bool StartFailed = false;
  int StartExitCode = 0;
  bool Shown = false;
  bool Closing = false;
  // GetTickCount() when shown: the system's tick, like the fades' timing, and steady on both systems
  // (the Windows C++ runtime's steady_clock reads the wall clock).
  DWORD ShownAt = 0;
  // The status text and progress bar on the picture.
  std::unique_ptr<Launcher::TStatusView> Status;
  // What tells the launcher the command is ready, while the splash shows.
  TReadinessSources Sources;
};
TRun Run;

std::string Prefixed(const std::string& Message) {
  return "splash: " + Message + "\n";
}

void ApplyOptions(TForm1& Form) {
  const TLaunchOptions& O = *Run.Options;
  if (Run.Picture && Form.sePngImageStorage1 && Form.seLayeredSplashForm1) {
    TsePngStorageImageItems* Items = Form.sePngImageStorage1->PngImages();
    int Index = Form.seLayeredSplashForm1->PngImageIndex();
    if (Index < 0 || Index >= Items->Count()) {
      Index = 0;
      Form.seLayeredSplashForm1->SetPngImageIndex(0);
    }
    if (Items->Count() == 0)
      new TsePngStorageImageItem(Items);
    Items->GetItem(Index)->SetPngImage(Run.Picture.get());
    // The storage holds its own copy now: one less copy of the pixels while the first frame is made.
    Run.Picture.reset();
  }
  if ((O.NoFade || !Platform::AnimationsWanted()) && Form.seLayeredSplashForm1) {
    Form.seLayeredSplashForm1->SetOnShowAnimation(false);
    Form.seLayeredSplashForm1->SetOnHideAnimation(false);
  }
  // The user goes on working while the command starts: its window, not the splash, gets their typing.
  // Without a command the splash is all there is, and keys close it.
  Form.SetActivateOnShow(O.Command.empty());
  // Shown by the launcher once placed, and only when no delay holds it back.
  Form.SetVisible(false);
}

void ShowSplash() {
  if (Run.Shown || Run.Closing || !Form1)
    return;
  Run.Shown = true;
  Run.ShownAt = GetTickCount();
  Form1->Show();
}

void CloseNow() {
  if (Form1)
    Form1->Close();
  else if (Application)
    Application->Terminate();
}

// Closes for the command's sake (its window, its end, the timeout), after --min-visible.
void CloseSplash() {
  if (Run.Closing)
    return;
  Run.Closing = true;
  long long Min = Run.Options->MinVisibleMs;
  if (Run.Shown && Min > 0) {
    long long Seen = static_cast<DWORD>(GetTickCount() - Run.ShownAt);
    if (Seen < Min) {
      SetAlarm(static_cast<unsigned>(Min - Seen), CloseNow);
      return;
    }
  }
  CloseNow();
}

// Picks the monitor the splash is centred on; false, with the message, for one that is not there.
bool ChooseMonitor(const TLaunchOptions& O, std::string* Error) {
  if (O.Monitor == TMonitorChoice::Primary)
    return true;
  std::vector<Platform::TRect> Areas = Platform::MonitorWorkAreas();
  int Index = O.Monitor == TMonitorChoice::Cursor ? Platform::MonitorAtCursor() : O.MonitorIndex;
  if (Index < 0 || Index >= static_cast<int>(Areas.size())) {
    *Error = "--monitor " + std::to_string(Index) + ": there is no such monitor (there " +
             (Areas.size() == 1 ? "is 1 monitor, number 0"
                                : "are " + std::to_string(Areas.size()) + " monitors, 0 to " +
                                      std::to_string(Areas.size() - 1)) +
             ")";
    return false;
  }
  Run.HasArea = true;
  Run.Area = Areas[static_cast<size_t>(Index)];
  return true;
}

// Starts the command with every readiness source watching it, then shows the splash until the first
// of them closes it.
void StartCommandAndShowSplash() {
  const TLaunchOptions& O = *Run.Options;
  Application->Initialize();
  if (!O.Command.empty()) {
    // With --wait-for ready the command's windows close nothing: only its ready line does.
    if (O.WaitFor == TWaitFor::Window)
      Run.Sources = SystemReadinessSources(O, CloseSplash);
    Run.Sources.push_back(WatchCommandEnd(CloseSplash));
    // The command's own word: its text and progress for the picture, its ready line.
    Run.Sources.push_back(WatchStatusChannel(
        {[](const std::string& Text) {
           if (Run.Status)
             Run.Status->SetText(Text);
         },
         [](int Percent) {
           if (Run.Status)
             Run.Status->SetProgress(Percent);
         },
         CloseSplash, [](const std::string& Warning) { Platform::WriteText(Prefixed(Warning), true); }}));
    TEnvironment Env;
    for (auto& S : Run.Sources)
      S->Prepare(Env);
    TStartResult R = StartCommand(O.Command, Env);
    if (!R.Started) {
      Run.StartFailed = true;
      Run.StartExitCode = R.ExitCode;
      Platform::WriteText(Prefixed(R.Message), true);
      return;
    }
    Run.Started = true;
    for (auto& S : Run.Sources)
      S->Started();
    // Asked of the display, so only once the command runs; a monitor that is not there costs the
    // splash only.
    if (std::string Error; !ChooseMonitor(O, &Error)) {
      Platform::WriteText(Prefixed(Error), true);
      return;
    }
  }
  TForm1::BeforeShow = ApplyOptions;
  Application->CreateForm(Form1);
  Run.Status = std::make_unique<Launcher::TStatusView>(O);
  Run.Status->Attach(*Form1);
  if (Run.HasArea) {
    Form1->SetPosition(poDesigned);
    const Platform::TRect& A = Run.Area;
    Form1->SetBounds(A.Left + (A.Width() - Form1->Width()) / 2, A.Top + (A.Height() - Form1->Height()) / 2,
                     Form1->Width(), Form1->Height());
  }
  if (long long T = EffectiveTimeoutMs(O); T > 0)
    Run.Sources.push_back(WatchTimeout(static_cast<unsigned>(T), CloseSplash));
  if (O.DelayMs > 0)
    SetAlarm(static_cast<unsigned>(O.DelayMs), ShowSplash);
  else
    ShowSplash();
  Application->Run();
}

int RunWithoutSplash(const TLaunchOptions& O) {
  if (O.Command.empty())
    return 0;
  TStartResult R = StartCommand(O.Command);
  if (!R.Started) {
    Platform::WriteText(Prefixed(R.Message), true);
    return R.ExitCode;
  }
  return WaitCommand();
}

} // namespace

int RunLauncher(const std::vector<std::string>& Args) {
  TParseOutcome P = ParseCommandLine(Args);
  if (!P.Error.empty()) {
    Platform::WriteText(UsageErrorText(P.Error), true);
    return UsageError;
  }
  const TLaunchOptions& O = P.Options;
  if (!O.Notify.Line.empty()) {
    Launcher::NotifySplash(O.Notify.Line);
    return 0;
  }
  if (O.Help) {
    Platform::WriteText(UsageText(), false);
    return 0;
  }
  if (O.Version) {
    Platform::WriteText(VersionText(), false);
    return 0;
  }
  if (DisabledByEnvironment(std::getenv("SPLASH_DISABLE")))
    return RunWithoutSplash(O);
  Run.Options = &O;
  PrepareSystemReadiness(O);
  Platform::PrepareDisplay();
  std::string Error;
  if (!O.Picture.empty()) {
    Run.Picture = ReadPictureFile(O.Picture, &Error);
    if (!Run.Picture) {
      Platform::WriteText(Prefixed(Error), true);
      // A picture costs the splash only: the command runs without one, its status passed on.
      return O.Command.empty() ? UsageError : RunWithoutSplash(O);
    }
  }
  // Without a command a monitor that is not there ends the program at once; with one, the monitors
  // are asked for once it runs, since they need the display, which must never hold the command up.
  try {
    if (O.Command.empty() && !ChooseMonitor(O, &Error)) {
      Platform::WriteText(Prefixed(Error), true);
      return UsageError;
    }
  } catch (const std::exception& E) {
    // No splash can be shown here.
    Platform::WriteText(Prefixed(E.what()), true);
    return 1;
  }
  int Code = RunApplication(StartCommandAndShowSplash);
  // Nothing watches once the splash has gone.
  Run.Sources.clear();
  if (Run.StartFailed)
    return Run.StartExitCode;
  if (Run.Started)
    return WaitCommand();
  // The splash could not run before the command started: the command runs all the same.
  if (Code != 0 && !O.Command.empty())
    return RunWithoutSplash(O);
  return Code;
}
