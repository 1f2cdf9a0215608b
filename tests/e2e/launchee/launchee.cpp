// A program for the splash to start, doing one thing a real program might:
//   launchee window DELAY_MS LIFETIME_MS STATUS [TITLE]  shows a window after DELAY_MS, keeps it
//                                                         LIFETIME_MS, exits with STATUS
//   launchee late-pid DELAY_MS LIFETIME_MS STATUS [TITLE]
//                                                         the same, its _NET_WM_PID set 500 ms after the
//                                                         map (on Windows, as window)
//   launchee no-pid DELAY_MS LIFETIME_MS STATUS [TITLE]  the same without _NET_WM_PID (as plain Xlib
//                                                         programs, Tk or xmessage)
//   launchee claim PID DELAY_MS LIFETIME_MS STATUS [TITLE]
//                                                         the same, its _NET_WM_PID naming PID
//   launchee elsewhere HOST DELAY_MS LIFETIME_MS STATUS [TITLE]
//                                                         the same, its WM_CLIENT_MACHINE naming HOST
//   launchee foreground DELAY_MS LIFETIME_MS [TITLE]     (Windows) as window, exiting 0 when its window
//                                                         is the foreground window at the end, else 1
//   launchee exit STATUS [DELAY_MS]                       no window, exits with STATUS
//   launchee signal N                                     ends by signal N (Linux)
//   launchee child DELAY_MS LIFETIME_MS STATUS [TITLE]    starts "window DELAY_MS LIFETIME_MS 0 TITLE"
//                                                         as a child, waits for it, exits with STATUS
//   launchee with-handle PROGRAM [ARGS...]                (Windows) runs PROGRAM with a handle of its
//                                                         own made inheritable, named in LAUNCHEE_HANDLE;
//                                                         exits with PROGRAM's status
//   launchee has-handle                                   (Windows) exits 1 when the handle named in
//                                                         LAUNCHEE_HANDLE reached it, else 0
//   launchee notify STATUS ITEM...                        sends each ITEM as a line to the status
//                                                         channel, or pauses for an ITEM "@MS"; exits
//                                                         with STATUS, or 101 when a line could not be
//                                                         sent. On Windows each line has a connection of
//                                                         its own while one more stays open unused
// Hanging without a window is "exit 0 LONG_DELAY".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// How a window tells who made it (X11; Windows windows tell nothing): by its own _NET_WM_PID, set
// late, not at all, or naming another process; and which machine it names.
struct TClaim {
  enum { Own, Late, Absent, Other } Pid = Own;
  unsigned long OtherPid = 0;
  const char* Machine = nullptr;
};

#ifdef _WIN32
#include <windows.h>

namespace {

void Pause(int Ms) {
  Sleep(static_cast<DWORD>(Ms));
}

LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  return DefWindowProcW(W, M, Wp, Lp);
}

bool EndedInFront = false;

void ShowWindowFor(int Lifetime, const char* Title, const TClaim&) {
  WNDCLASSW C{};
  C.lpfnWndProc = Proc;
  C.hInstance = GetModuleHandleW(nullptr);
  C.lpszClassName = L"Launchee";
  C.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassW(&C);
  wchar_t Name[128];
  MultiByteToWideChar(CP_UTF8, 0, Title, -1, Name, 128);
  HWND W = CreateWindowExW(0, L"Launchee", Name, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                           C.hInstance, nullptr);
  ShowWindow(W, SW_SHOWNORMAL);
  DWORD End = GetTickCount() + static_cast<DWORD>(Lifetime);
  MSG Msg;
  while (static_cast<int>(End - GetTickCount()) > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, End - GetTickCount(), QS_ALLINPUT);
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&Msg);
  }
  EndedInFront = GetForegroundWindow() == W;
}

int RunChild(int Argc, char** Argv) {
  std::string Line = "\"" + std::string(Argv[0]) + "\" window " + Argv[2] + " " + Argv[3] + " 0";
  if (Argc > 5)
    Line += std::string(" \"") + Argv[5] + "\"";
  STARTUPINFOA Si{};
  Si.cb = sizeof Si;
  PROCESS_INFORMATION Pi{};
  if (!CreateProcessA(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi))
    return 100;
  WaitForSingleObject(Pi.hProcess, INFINITE);
  return std::atoi(Argv[4]);
}

int Die(int) {
  return 100;
}

int WithHandle(int Argc, char** Argv) {
  SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
  // Manual reset and set: a handle that reaches the child reads as signalled there.
  HANDLE Event = CreateEventW(&Inherit, TRUE, TRUE, nullptr);
  char Value[32];
  std::snprintf(Value, sizeof Value, "%llu",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Event)));
  SetEnvironmentVariableA("LAUNCHEE_HANDLE", Value);
  std::string Line;
  for (int I = 2; I < Argc; ++I)
    Line += std::string(I > 2 ? " \"" : "\"") + Argv[I] + "\"";
  STARTUPINFOA Si{};
  Si.cb = sizeof Si;
  PROCESS_INFORMATION Pi{};
  if (!CreateProcessA(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Si, &Pi))
    return 100;
  WaitForSingleObject(Pi.hProcess, INFINITE);
  DWORD Code = 100;
  GetExitCodeProcess(Pi.hProcess, &Code);
  return static_cast<int>(Code);
}

int HasHandle() {
  const char* Value = std::getenv("LAUNCHEE_HANDLE");
  if (!Value)
    return 100;
  HANDLE H = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(Value, nullptr, 10)));
  DWORD Flags = 0;
  return GetHandleInformation(H, &Flags) && WaitForSingleObject(H, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

HANDLE OpenPipe(const wchar_t* Name) {
  // Every instance may be busy a moment; ten seconds is far longer than the splash ever takes.
  for (DWORD Start = GetTickCount(); GetTickCount() - Start < 10000;) {
    HANDLE Pipe = CreateFileW(Name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Pipe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY)
      return Pipe;
    WaitNamedPipeW(Name, 100);
  }
  return INVALID_HANDLE_VALUE;
}

int Notify(int Argc, char** Argv) {
  wchar_t Name[512];
  DWORD N = GetEnvironmentVariableW(L"SPLASH_PIPE", Name, 512);
  if (N == 0 || N >= 512)
    return 101;
  HANDLE Held = OpenPipe(Name);
  if (Held == INVALID_HANDLE_VALUE)
    return 101;
  for (int I = 3; I < Argc; ++I) {
    if (Argv[I][0] == '@') {
      Pause(std::atoi(Argv[I] + 1));
      continue;
    }
    HANDLE Pipe = OpenPipe(Name);
    const std::string Line = std::string(Argv[I]) + "\n";
    DWORD Written = 0;
    bool Sent = Pipe != INVALID_HANDLE_VALUE &&
                WriteFile(Pipe, Line.data(), static_cast<DWORD>(Line.size()), &Written, nullptr) &&
                Written == Line.size();
    if (Pipe != INVALID_HANDLE_VALUE)
      CloseHandle(Pipe);
    if (!Sent)
      return 101;
  }
  CloseHandle(Held);
  return std::atoi(Argv[2]);
}

} // namespace

#else
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

namespace {

void Pause(int Ms) {
  timespec T{Ms / 1000, (Ms % 1000) * 1000000L};
  while (nanosleep(&T, &T) != 0) {
  }
}

void ShowWindowFor(int Lifetime, const char* Title, const TClaim& Claim) {
  Display* D = XOpenDisplay(nullptr);
  if (!D)
    std::exit(101);
  Window W = XCreateSimpleWindow(D, DefaultRootWindow(D), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
  XStoreName(D, W, Title);
  if (Claim.Machine)
    XChangeProperty(D, W, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Claim.Machine),
                    static_cast<int>(std::strlen(Claim.Machine)));
  unsigned long Pid = Claim.Pid == TClaim::Other ? Claim.OtherPid : static_cast<unsigned long>(getpid());
  auto SetPid = [&] {
    XChangeProperty(D, W, XInternAtom(D, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&Pid), 1);
  };
  const bool LatePid = Claim.Pid == TClaim::Late;
  if (Claim.Pid == TClaim::Own || Claim.Pid == TClaim::Other)
    SetPid();
  XMapWindow(D, W);
  XSync(D, False);
  if (LatePid) {
    Pause(500);
    SetPid();
    XSync(D, False);
    Lifetime = Lifetime > 500 ? Lifetime - 500 : 0;
  }
  Pause(Lifetime);
  XCloseDisplay(D);
}

int RunChild(int Argc, char** Argv) {
  pid_t P = fork();
  if (P == 0) {
    const char* Args[] = {Argv[0], "window", Argv[2], Argv[3], "0", Argc > 5 ? Argv[5] : nullptr, nullptr};
    execv("/proc/self/exe", const_cast<char**>(Args));
    _exit(100);
  }
  int S = 0;
  waitpid(P, &S, 0);
  return std::atoi(Argv[4]);
}

int Die(int Signal) {
  signal(Signal, SIG_DFL);
  raise(Signal);
  return 100;
}

int Notify(int Argc, char** Argv) {
  const char* Fd = std::getenv("SPLASH_FD");
  if (!Fd || !*Fd)
    return 101;
  for (int I = 3; I < Argc; ++I) {
    if (Argv[I][0] == '@') {
      Pause(std::atoi(Argv[I] + 1));
      continue;
    }
    const std::string Line = std::string(Argv[I]) + "\n";
    if (write(std::atoi(Fd), Line.data(), Line.size()) != static_cast<ssize_t>(Line.size()))
      return 101;
  }
  return std::atoi(Argv[2]);
}

} // namespace
#endif

int main(int Argc, char** Argv) {
  std::string Mode = Argc > 1 ? Argv[1] : "";
  if (Mode == "window" || Mode == "late-pid" || Mode == "no-pid" || Mode == "claim" || Mode == "elsewhere") {
    // claim and elsewhere take one argument more, before the others.
    TClaim Claim;
    Claim.Pid = Mode == "late-pid" ? TClaim::Late : Mode == "no-pid" ? TClaim::Absent : TClaim::Own;
    int First = 2;
    if (Mode == "claim" && Argc > 2) {
      Claim.Pid = TClaim::Other;
      Claim.OtherPid = std::strtoul(Argv[First++], nullptr, 10);
    } else if (Mode == "elsewhere" && Argc > 2) {
      Claim.Machine = Argv[First++];
    }
    if (Argc >= First + 3) {
      Pause(std::atoi(Argv[First]));
      ShowWindowFor(std::atoi(Argv[First + 1]), Argc > First + 3 ? Argv[First + 3] : "launchee", Claim);
      return std::atoi(Argv[First + 2]);
    }
  }
  if (Mode == "exit" && Argc >= 3) {
    if (Argc > 3)
      Pause(std::atoi(Argv[3]));
    return std::atoi(Argv[2]);
  }
  if (Mode == "signal" && Argc >= 3)
    return Die(std::atoi(Argv[2]));
  if (Mode == "child" && Argc >= 5)
    return RunChild(Argc, Argv);
#ifdef _WIN32
  if (Mode == "with-handle" && Argc >= 3)
    return WithHandle(Argc, Argv);
  if (Mode == "has-handle")
    return HasHandle();
  if (Mode == "foreground" && Argc >= 4) {
    Pause(std::atoi(Argv[2]));
    ShowWindowFor(std::atoi(Argv[3]), Argc > 4 ? Argv[4] : "launchee", TClaim{});
    return EndedInFront ? 0 : 1;
  }
#endif
  if (Mode == "notify" && Argc >= 3)
    return Notify(Argc, Argv);
  std::fprintf(stderr, "launchee: unknown use\n");
  return 99;
}
