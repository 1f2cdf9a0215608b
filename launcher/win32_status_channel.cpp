// The status channel on Windows: a named pipe of this run's own, named to the command in SPLASH_PIPE,
// open to this user only. Each "splash --notify" opens it, writes a line and closes it, so each
// instance reconnects after its writer has gone; a few instances keep one writer that holds the pipe
// open from shutting the others out. Reads are overlapped, their events watched by the message loop.
#include "status_channel.h"

#include <windows.h>

#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "win32_process.h"

namespace Launcher {
namespace {

constexpr DWORD Instances = 4;

struct TInstance {
  HANDLE Pipe = INVALID_HANDLE_VALUE;
  HANDLE Event = nullptr;
  OVERLAPPED Ov{};
  bool Reading = false; // the operation under way: a read, else waiting for a writer
  char Buffer[4096];

  ~TInstance() {
    if (Pipe != INVALID_HANDLE_VALUE)
      CloseHandle(Pipe);
    if (Event)
      CloseHandle(Event);
  }
};

// Starts the instance's next operation; false when the pipe fails in a way reconnecting cannot mend.
// An operation done at once still signals the event, so that its bytes take the same way as the rest.
bool Start(TInstance& I) {
  for (;;) {
    HANDLE Event = I.Event;
    I.Ov = OVERLAPPED{};
    I.Ov.hEvent = Event;
    if (I.Reading) {
      if (ReadFile(I.Pipe, I.Buffer, sizeof I.Buffer, nullptr, &I.Ov)) {
        SetEvent(Event);
        return true;
      }
      if (GetLastError() == ERROR_IO_PENDING)
        return true;
      // The writer has gone (broken pipe) or never will write: wait for the next.
      DisconnectNamedPipe(I.Pipe);
      I.Reading = false;
      continue;
    }
    if (ConnectNamedPipe(I.Pipe, &I.Ov)) {
      SetEvent(Event);
      return true;
    }
    switch (GetLastError()) {
    case ERROR_IO_PENDING:
      return true;
    case ERROR_PIPE_CONNECTED: // a writer came before the call
      I.Reading = true;
      continue;
    case ERROR_NO_DATA: // a writer came and went before the call
      DisconnectNamedPipe(I.Pipe);
      continue;
    default:
      return false;
    }
  }
}

// Takes the result of the operation under way (waiting for it when Wait) and starts the next; read
// bytes go to Lines when there are any. False when the instance is done for.
bool Step(TInstance& I, TStatusLines* Lines, bool Wait) {
  DWORD N = 0;
  BOOL Ok = GetOverlappedResult(I.Pipe, &I.Ov, &N, Wait);
  if (!Ok && GetLastError() == ERROR_IO_INCOMPLETE)
    return true;
  if (I.Reading && Ok && N > 0 && Lines)
    Lines->Feed(I.Buffer, N);
  if (!Ok) {
    if (!I.Reading)
      return false;
    // The writer has closed its end: the instance waits for the next.
    DisconnectNamedPipe(I.Pipe);
    I.Reading = false;
  } else {
    I.Reading = true;
  }
  return Start(I);
}

// The instances read on once the splash has gone, by the wait for the command (WaitWatching), so that
// writers never block while it runs; in the process's one thread, as everything else here.
struct TDrained {
  std::vector<std::unique_ptr<TInstance>> Instances;

  ~TDrained() {
    // The operations under way end before the buffers they write to do.
    for (auto& I : Instances) {
      CancelIo(I->Pipe);
      DWORD N;
      GetOverlappedResult(I->Pipe, &I->Ov, &N, TRUE);
    }
  }
} Drained;

// Only this user may open the pipe: a DACL with the one entry for the process's user.
std::wstring UserOnlySddl() {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token))
    return {};
  DWORD Size = 0;
  GetTokenInformation(Token, TokenUser, nullptr, 0, &Size);
  std::vector<char> Data(Size ? Size : 1);
  std::wstring Sddl;
  if (Size && GetTokenInformation(Token, TokenUser, Data.data(), Size, &Size)) {
    wchar_t* Sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(Data.data())->User.Sid, &Sid)) {
      Sddl = L"D:P(A;;GA;;;" + std::wstring(Sid) + L")";
      LocalFree(Sid);
    }
  }
  CloseHandle(Token);
  return Sddl;
}

class TWin32StatusChannel : public TReadinessSource {
public:
  explicit TWin32StatusChannel(TStatusHandlers Handlers) : Lines(std::move(Handlers)) {}

  ~TWin32StatusChannel() override {
    // Once the command has ended (or never started) nothing more is waited for: no writer to drain.
    const bool Draining = CommandRunning();
    for (auto& I : Pipes) {
      Platform::UnwatchHandle(I->Event);
      if (Draining) {
        TInstance* P = I.get();
        Platform::WatchHandle(P->Event, [P] {
          if (Step(*P, nullptr, FALSE))
            return;
          // Broken beyond reconnecting, with nothing under way: it goes.
          Platform::UnwatchHandle(P->Event);
          std::erase_if(Drained.Instances, [P](const std::unique_ptr<TInstance>& J) { return J.get() == P; });
        });
        Drained.Instances.push_back(std::move(I));
        continue;
      }
      // The pipe goes, and its writers fail rather than block.
      CancelIo(I->Pipe);
      DWORD N;
      GetOverlappedResult(I->Pipe, &I->Ov, &N, TRUE);
    }
  }

  void Prepare(TEnvironment& Env) override {
    Env.push_back({"SPLASH_FD", ""});
    std::string Name = Open();
    Env.push_back({"SPLASH_PIPE", Name}); // empty when there is none: --notify does nothing
  }

  void Started() override {
    for (auto& I : Pipes)
      Platform::WatchHandle(I->Event, [this, P = I.get()] { Read(*P); });
  }

private:
  // The pipe's instances, waiting for writers; its name, or empty when it could not be made.
  std::string Open() {
    PSECURITY_DESCRIPTOR Sd = nullptr;
    const std::wstring Sddl = UserOnlySddl();
    if (Sddl.empty() ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(Sddl.c_str(), SDDL_REVISION_1, &Sd, nullptr))
      return {};
    SECURITY_ATTRIBUTES Sa{sizeof Sa, Sd, FALSE};
    std::string Name;
    // The counter's value tells this run from an earlier one of a process with the same id.
    for (int Try = 0; Try < 8 && Pipes.empty(); ++Try) {
      LARGE_INTEGER Count;
      QueryPerformanceCounter(&Count);
      Name = "\\\\.\\pipe\\splash-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(Count.QuadPart) + "-" + std::to_string(Try);
      const std::wstring WName(Name.begin(), Name.end());
      for (DWORD K = 0; K < Instances; ++K) {
        auto I = std::make_unique<TInstance>();
        I->Pipe = CreateNamedPipeW(
            WName.c_str(),
            PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (K == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, Instances, 0,
            sizeof I->Buffer, 0, &Sa);
        I->Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (I->Pipe == INVALID_HANDLE_VALUE || !I->Event || !Start(*I))
          break;
        Pipes.push_back(std::move(I));
      }
    }
    LocalFree(Sd);
    return Pipes.empty() ? std::string() : Name;
  }

  void Read(TInstance& I) {
    if (!Step(I, &Lines, FALSE)) {
      // Broken beyond reconnecting: the other instances carry on.
      Platform::UnwatchHandle(I.Event);
      CancelIo(I.Pipe);
      DWORD N;
      GetOverlappedResult(I.Pipe, &I.Ov, &N, TRUE);
      std::erase_if(Pipes, [&](const std::unique_ptr<TInstance>& P) { return P.get() == &I; });
    }
  }

  TStatusLines Lines;
  std::vector<std::unique_ptr<TInstance>> Pipes;
};

} // namespace

std::unique_ptr<TReadinessSource> WatchStatusChannel(TStatusHandlers Handlers) {
  return std::make_unique<TWin32StatusChannel>(std::move(Handlers));
}

} // namespace Launcher
