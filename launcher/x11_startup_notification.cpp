// The command's startup notification id on X11, its remove: message as readiness, and the remove:
// owed to the desktop at the splash's end. The splash itself never uses the id: its window carries
// no _NET_STARTUP_ID, as it is not what the desktop announced.
#include "x11_startup_notification.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "startup_messages.h"

namespace Launcher {
namespace {

const char* const InfoType = "_NET_STARTUP_INFO";
const char* const InfoBegin = "_NET_STARTUP_INFO_BEGIN";

// The _TIME suffix of an id of our own. Toolkits take it as the user time of the program's first
// window (GTK sets _NET_WM_USER_TIME from it) and window managers compare it with the time of the
// user's last input elsewhere to decide whether the window may take the focus; 0 means "never
// focus it" to some of them. The server's time of the launch cannot be asked for, as the command
// starts before the display is up, but a local X server's time is CLOCK_MONOTONIC in milliseconds,
// cut to 32 bits (Xorg, Xvfb and Xwayland all read it from there): this clock now gives the very
// time of the launch. The window then has the focus unless the user has typed or clicked
// elsewhere since the command was started, as for a launch from the desktop.
uint32_t LaunchTime() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  const auto Ms = static_cast<uint32_t>(static_cast<unsigned long long>(T.tv_sec) * 1000u +
                                        static_cast<unsigned long long>(T.tv_nsec) / 1000000u);
  return Ms != 0 ? Ms : 1;
}

std::string OwnId() {
  char Host[256] = {};
  if (gethostname(Host, sizeof Host - 1) != 0 || !Host[0])
    std::strcpy(Host, "localhost");
  return "splash-" + std::to_string(getpid()) + "-" + Host + "_TIME" + std::to_string(LaunchTime());
}

// The screen DISPLAY names (":0.1" is screen 1), as Xlib reads it.
std::string ScreenOf(const char* Display) {
  const char* Colon = std::strrchr(Display, ':');
  const char* Dot = Colon ? std::strchr(Colon, '.') : nullptr;
  if (!Dot || !std::isdigit(static_cast<unsigned char>(Dot[1])))
    return "0";
  return std::string(Dot + 1, std::strspn(Dot + 1, "0123456789"));
}

std::string BaseName(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

class TStartupNotification : public TReadinessSource {
public:
  TStartupNotification(std::string Name, std::string Screen, TReady Ready)
      : FName(std::move(Name)), FScreen(std::move(Screen)), FReady(std::move(Ready)) {}

  ~TStartupNotification() override {
    if (!FWatching)
      return;
    Platform::UnwatchXMessages();
    // No desktop keeps a busy cursor for the command once the splash has gone.
    if (!FRemoved)
      Send("remove", {{"ID", FId}});
  }

  void Prepare(TEnvironment& Env) override {
    // An id the desktop gave the splash announces the command: it goes on to the command as it is.
    if (const char* Given = std::getenv("DESKTOP_STARTUP_ID"); Given && *Given) {
      FId = Given;
      return;
    }
    FId = OwnId();
    FOwn = true;
    Env.push_back({"DESKTOP_STARTUP_ID", FId});
  }

  void Started() override {
    Platform::WatchXMessages(InfoType, InfoBegin, [this](const Platform::TXMessagePiece& P) { Take(P); });
    FWatching = true;
    if (FOwn)
      Send("new", {{"ID", FId}, {"NAME", FName}, {"BIN", FName}, {"SCREEN", FScreen}});
  }

private:
  void Send(const char* Type, const TStartupPairs& Pairs) {
    std::vector<Platform::TXMessagePiece> Pieces;
    for (const TStartupPiece& P : SplitStartupMessage(EncodeStartupMessage(Type, Pairs))) {
      Platform::TXMessagePiece X;
      std::memcpy(X.Bytes, P.data(), sizeof X.Bytes);
      Pieces.push_back(X);
    }
    // A display that refuses costs the desktop's busy cursor only, which ends at its own timeout.
    Platform::SendXMessage(InfoType, InfoBegin, Pieces);
  }

  void Take(const Platform::TXMessagePiece& P) {
    TStartupPiece Piece;
    std::memcpy(Piece.data(), P.Bytes, Piece.size());
    std::optional<std::string> Text = FPieces.Feed(P.Sender, P.First, Piece);
    if (!Text || FRemoved)
      return;
    std::optional<TStartupMessage> M = DecodeStartupMessage(*Text);
    if (!M || M->Type != "remove" || M->Value("ID") != FId)
      return;
    FRemoved = true;
    FReady();
  }

  std::string FName, FScreen;
  TReady FReady;
  std::string FId;
  bool FOwn = false;
  bool FWatching = false;
  bool FRemoved = false;
  TStartupReassembly FPieces;
};

} // namespace

std::unique_ptr<TReadinessSource> WatchX11StartupNotification(const TLaunchOptions& Options, TReady Ready) {
  const char* Display = std::getenv("DISPLAY");
  if (!Display || !*Display || Options.Command.empty())
    return nullptr;
  return std::make_unique<TStartupNotification>(BaseName(Options.Command.front()), ScreenOf(Display),
                                                std::move(Ready));
}

} // namespace Launcher
