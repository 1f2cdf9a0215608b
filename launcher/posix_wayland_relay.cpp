// The relay process: one epoll loop over the command's socket and every relayed connection pair, so
// neither the splash's drawing nor its end ever holds or cuts the program's Wayland traffic.
#include "posix_wayland_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

#include "wayland_wire.h"

namespace {

// Bytes as one recvmsg gave them, with the descriptors that came along; those go out with the
// first of these bytes, so each reaches the other side no later than the bytes it came with.
struct TChunk {
  std::vector<uint8_t> Bytes;
  size_t Sent = 0;
  std::vector<int> Fds;
};

void CloseAll(std::vector<int>& Fds) {
  for (int Fd : Fds)
    close(Fd);
  Fds.clear();
}

struct TPair;

// One side of a pair as the epoll set knows it, with the events it is registered for.
struct TEnd {
  TPair* Pair;
  bool IsClient;
  uint32_t Events = 0;
  bool Gone = false; // hung up: out of the set, so its lasting hang-up cannot end what the other side is owed
};

struct TPair {
  int Number = 0;
  int Client = -1, Server = -1;
  TWaylandWire Wire;
  std::deque<TChunk> ToServer, ToClient;
  bool Closing = false; // one side has ended: what is queued for the other goes first
  bool Dead = false;
  TEnd ClientEnd{this, true}, ServerEnd{this, false};

  ~TPair() {
    for (auto* Q : {&ToServer, &ToClient})
      for (TChunk& C : *Q)
        CloseAll(C.Fds);
    if (Client >= 0)
      close(Client);
    if (Server >= 0)
      close(Server);
  }
};

bool FitsSocketPath(const std::string& Path) {
  return Path.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un SocketAddress(const std::string& Path) {
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::memcpy(A.sun_path, Path.c_str(), Path.size() + 1);
  return A;
}

class TRelay {
public:
  TRelay(int Listen, int Notify, std::string Compositor, std::string Socket)
      : Listen(Listen), Notify(Notify), Compositor(std::move(Compositor)), Socket(std::move(Socket)) {}
  void Run();

private:
  void Accept();
  void Read(TPair& P, bool FromClient);
  // Sends what is queued towards one side; false when that side cannot take it.
  bool Flush(TPair& P, bool ToServer);
  void FailWrite(TPair& P, bool ToServer);
  void End(TPair& P, const std::string& Why);
  void Tell();
  // What an end waits for: its queue going out, and its input only while what it sent before has gone
  // on (the slow side holds the fast one). The set is touched only when that changes.
  void Watch(TEnd& E);

  int Listen, Notify;
  int Poll = -1;
  std::string Compositor, Socket;
  std::vector<std::unique_ptr<TPair>> Pairs;
  int Connections = 0;
  bool Told = false;
};

void TRelay::End(TPair& P, const std::string& Why) {
  if (!Why.empty())
    std::fprintf(stderr, "splash: Wayland relay: connection %d ended: %s\n", P.Number, Why.c_str());
  P.Dead = true;
}

void TRelay::Tell() {
  if (Told || Notify < 0)
    return;
  Told = true;
  char B = 1;
  (void)!write(Notify, &B, 1);
}

void TRelay::Accept() {
  int Client = accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (Client < 0)
    return;
  auto P = std::make_unique<TPair>();
  P->Number = ++Connections;
  P->Client = Client;
  P->Server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un A = SocketAddress(Compositor);
  if (P->Server < 0 || connect(P->Server, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    std::fprintf(stderr,
                 "splash: Wayland relay: connection %d ended: cannot reach the compositor at %s: %s\n",
                 P->Number, Compositor.c_str(), std::strerror(errno));
    return;
  }
  fcntl(P->Server, F_SETFL, O_NONBLOCK);
  for (TEnd* E : {&P->ClientEnd, &P->ServerEnd}) {
    epoll_event Ev{EPOLLIN, {E}};
    if (epoll_ctl(Poll, EPOLL_CTL_ADD, E->IsClient ? P->Client : P->Server, &Ev) != 0) {
      std::fprintf(stderr, "splash: Wayland relay: connection %d ended: epoll_ctl failed: %s\n", P->Number,
                   std::strerror(errno));
      return;
    }
    E->Events = EPOLLIN;
  }
  Pairs.push_back(std::move(P));
}

void TRelay::Watch(TEnd& E) {
  TPair& P = *E.Pair;
  if (E.Gone)
    return;
  bool Out = !(E.IsClient ? P.ToClient : P.ToServer).empty();
  bool In = !P.Closing && (E.IsClient ? P.ToServer : P.ToClient).empty();
  uint32_t Want = (Out ? EPOLLOUT : 0u) | (In ? EPOLLIN : 0u);
  if (Want == E.Events)
    return;
  epoll_event Ev{Want, {&E}};
  if (epoll_ctl(Poll, EPOLL_CTL_MOD, E.IsClient ? P.Client : P.Server, &Ev) != 0) {
    End(P, std::string("epoll_ctl failed: ") + std::strerror(errno));
    return;
  }
  E.Events = Want;
}

// Sends Bytes from *Sent on until all are gone or the socket is full; the descriptors go with the
// first byte sent and are closed then (the other side holds its own copies). False on an error.
bool SendFrom(int To, const iovec& Bytes, std::vector<int>& Fds, size_t* Sent) {
  alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * 253)];
  while (*Sent < Bytes.iov_len) {
    iovec V{static_cast<uint8_t*>(Bytes.iov_base) + *Sent, Bytes.iov_len - *Sent};
    msghdr M{};
    M.msg_iov = &V;
    M.msg_iovlen = 1;
    if (!Fds.empty()) {
      size_t Length = sizeof(int) * Fds.size();
      M.msg_control = Control;
      M.msg_controllen = CMSG_SPACE(Length);
      cmsghdr* H = CMSG_FIRSTHDR(&M);
      H->cmsg_level = SOL_SOCKET;
      H->cmsg_type = SCM_RIGHTS;
      H->cmsg_len = CMSG_LEN(Length);
      std::memcpy(CMSG_DATA(H), Fds.data(), Length);
    }
    ssize_t N = sendmsg(To, &M, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    CloseAll(Fds);
    *Sent += static_cast<size_t>(N);
  }
  return true;
}

void TRelay::FailWrite(TPair& P, bool ToServer) {
  // A client that has hung up needs no line; a compositor that has is the connection's end.
  bool Gone = errno == EPIPE || errno == ECONNRESET;
  End(P, Gone ? (ToServer ? "the compositor closed it" : "")
              : std::string("writing to the ") + (ToServer ? "compositor" : "client") +
                    " failed: " + std::strerror(errno));
}

bool TRelay::Flush(TPair& P, bool ToServer) {
  std::deque<TChunk>& Q = ToServer ? P.ToServer : P.ToClient;
  while (!Q.empty()) {
    TChunk& C = Q.front();
    if (!SendFrom(ToServer ? P.Server : P.Client, {C.Bytes.data(), C.Bytes.size()}, C.Fds, &C.Sent)) {
      FailWrite(P, ToServer);
      return false;
    }
    if (C.Sent < C.Bytes.size())
      return true;
    Q.pop_front();
  }
  return true;
}

void TRelay::Read(TPair& P, bool FromClient) {
  static uint8_t Buffer[65536];
  alignas(cmsghdr) static char Control[CMSG_SPACE(sizeof(int) * 253)];
  iovec V{Buffer, sizeof Buffer};
  msghdr M{};
  M.msg_iov = &V;
  M.msg_iovlen = 1;
  M.msg_control = Control;
  M.msg_controllen = sizeof Control;
  ssize_t N = recvmsg(FromClient ? P.Client : P.Server, &M, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (N < 0 && errno == ECONNRESET)
    N = 0;
  if (N < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      End(P, std::string("reading from the ") + (FromClient ? "client" : "compositor") +
                 " failed: " + std::strerror(errno));
    return;
  }
  TChunk C;
  for (cmsghdr* H = CMSG_FIRSTHDR(&M); H; H = CMSG_NXTHDR(&M, H))
    if (H->cmsg_level == SOL_SOCKET && H->cmsg_type == SCM_RIGHTS) {
      size_t Count = (H->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      size_t First = C.Fds.size();
      C.Fds.resize(First + Count);
      std::memcpy(C.Fds.data() + First, CMSG_DATA(H), Count * sizeof(int));
    }
  if (M.msg_flags & MSG_CTRUNC) {
    CloseAll(C.Fds);
    End(P, std::string("the ") + (FromClient ? "client" : "compositor") +
               " sent more descriptors at once than a message can carry");
    return;
  }
  if (N == 0) {
    // The client hanging up is the ordinary end; the compositor doing so is worth a line.
    if (!FromClient)
      std::fprintf(stderr, "splash: Wayland relay: connection %d ended: the compositor closed it\n",
                   P.Number);
    std::deque<TChunk>& Back = FromClient ? P.ToClient : P.ToServer;
    for (TChunk& Q : Back)
      CloseAll(Q.Fds);
    Back.clear();
    P.Closing = true;
    (FromClient ? P.ClientEnd : P.ServerEnd).Gone = true;
    epoll_ctl(Poll, EPOLL_CTL_DEL, FromClient ? P.Client : P.Server, nullptr);
    if ((FromClient ? P.ToServer : P.ToClient).empty())
      P.Dead = true;
    return;
  }
  TWaylandWire::TResult R = FromClient ? P.Wire.FromClient(Buffer, static_cast<size_t>(N))
                                       : P.Wire.FromServer(Buffer, static_cast<size_t>(N));
  if (R == TWaylandWire::TResult::Broken) {
    CloseAll(C.Fds);
    End(P, P.Wire.Why());
    return;
  }
  std::deque<TChunk>& Q = FromClient ? P.ToServer : P.ToClient;
  if (Q.empty()) {
    // Most of the time the other side takes it all at once, straight from the buffer.
    TChunk Direct{{}, 0, std::move(C.Fds)};
    iovec Out{Buffer, static_cast<size_t>(N)};
    if (!SendFrom(FromClient ? P.Server : P.Client, Out, Direct.Fds, &Direct.Sent)) {
      CloseAll(Direct.Fds);
      FailWrite(P, FromClient);
    } else if (Direct.Sent < static_cast<size_t>(N)) {
      Direct.Bytes.assign(Buffer + Direct.Sent, Buffer + N);
      Direct.Sent = 0;
      Q.push_back(std::move(Direct));
    }
  } else {
    C.Bytes.assign(Buffer, Buffer + N);
    Q.push_back(std::move(C));
    Flush(P, FromClient);
  }
  // Told once the commit is on its way to the compositor.
  if (R == TWaylandWire::TResult::Shown)
    Tell();
}

void TRelay::Run() {
  Poll = epoll_create1(EPOLL_CLOEXEC);
  // The listening socket and the pipe are told apart from the pairs' ends by these two addresses.
  static char ListenTag, NotifyTag;
  epoll_event ListenEv{EPOLLIN, {&ListenTag}};
  // A pipe's writing end reports EPOLLERR, asked for or not, once its reader, the splash, has gone.
  epoll_event NotifyEv{0, {&NotifyTag}};
  if (Poll < 0 || epoll_ctl(Poll, EPOLL_CTL_ADD, Listen, &ListenEv) != 0 ||
      (Notify >= 0 && epoll_ctl(Poll, EPOLL_CTL_ADD, Notify, &NotifyEv) != 0)) {
    std::fprintf(stderr, "splash: Wayland relay: epoll failed: %s\n", std::strerror(errno));
    return;
  }
  epoll_event Events[64];
  for (;;) {
    // Once the splash has gone, the last connection's end is the relay's.
    if (Notify < 0 && Pairs.empty())
      break;
    int Count = epoll_wait(Poll, Events, static_cast<int>(std::size(Events)), -1);
    if (Count < 0) {
      if (errno == EINTR)
        continue;
      std::fprintf(stderr, "splash: Wayland relay: epoll_wait failed: %s\n", std::strerror(errno));
      break;
    }
    bool Accepting = false, Died = false;
    for (int I = 0; I < Count; ++I) {
      void* Tag = Events[I].data.ptr;
      uint32_t E = Events[I].events;
      if (Tag == &ListenTag) {
        Accepting = true;
        continue;
      }
      if (Tag == &NotifyTag) {
        close(Notify);
        Notify = -1;
        continue;
      }
      TEnd& Side = *static_cast<TEnd*>(Tag);
      TPair& P = *Side.Pair;
      if (P.Dead || Side.Gone)
        continue;
      if (E & EPOLLOUT) {
        Flush(P, !Side.IsClient);
        if (P.Closing && P.ToServer.empty() && P.ToClient.empty())
          P.Dead = true;
      }
      if (!P.Dead && (E & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
        if (P.Closing)
          P.Dead = true; // the other side has gone and this one cannot take what is left
        else
          Read(P, Side.IsClient);
      }
      if (!P.Dead) {
        Watch(P.ClientEnd);
        Watch(P.ServerEnd);
      }
      Died |= P.Dead;
    }
    if (Died)
      Pairs.erase(
          std::remove_if(Pairs.begin(), Pairs.end(), [](const std::unique_ptr<TPair>& P) { return P->Dead; }),
          Pairs.end());
    if (Accepting)
      Accept();
  }
  close(Poll);
}

// Where the compositor's socket is: an absolute WAYLAND_DISPLAY as it stands, else under the runtime folder.
std::string CompositorPath(const char* Display, const char* Runtime) {
  return Display[0] == '/' ? Display : std::string(Runtime) + "/" + Display;
}

[[noreturn]] void RelayProcess(int Listen, int Notify, const std::string& Compositor,
                               const std::string& Socket) {
  // Out of the splash's session and process group: a terminal's Ctrl-C or hang-up goes to the
  // program, which decides; the relay ends with the program's connections.
  setsid();
  (void)!chdir("/"); // holds no folder busy
  signal(SIGPIPE, SIG_IGN);
  // Above the standard streams, which may have been closed when the splash started and get /dev/null here.
  Listen = fcntl(Listen, F_DUPFD_CLOEXEC, 3);
  Notify = fcntl(Notify, F_DUPFD_CLOEXEC, 3);
  int Null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (Null >= 0) {
    dup2(Null, STDIN_FILENO);
    dup2(Null, STDOUT_FILENO);
    close(Null);
  }
  // Nothing else the splash was given stays open here: whoever waits for its end must not wait for ours.
  const unsigned Low = static_cast<unsigned>(std::min(Listen, Notify)),
                 High = static_cast<unsigned>(std::max(Listen, Notify));
  close_range(3, Low - 1, 0);
  close_range(Low + 1, High - 1, 0);
  close_range(High + 1, ~0U, 0);
  TRelay(Listen, Notify, Compositor, Socket).Run();
  unlink(Socket.c_str());
  _exit(0);
}

} // namespace

bool WaylandToplevelShown(int ShownFd) {
  char B = 0;
  ssize_t N;
  while ((N = read(ShownFd, &B, 1)) < 0 && errno == EINTR) {
  }
  return N == 1;
}

bool StartWaylandRelay(TWaylandRelay* Out, std::string* Error) {
  const char* Display = std::getenv("WAYLAND_DISPLAY");
  if (!Display || !*Display || std::getenv("WAYLAND_SOCKET"))
    return false;
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!Runtime || Runtime[0] != '/') {
    *Error = "Wayland relay: XDG_RUNTIME_DIR is not set, so there is no place for the command's socket";
    return false;
  }
  std::string Compositor = CompositorPath(Display, Runtime);
  std::string Name = "splash-wayland-" + std::to_string(getpid());
  std::string Socket = std::string(Runtime) + "/" + Name;
  for (const std::string* Path : {&Compositor, &Socket})
    if (!FitsSocketPath(*Path)) {
      *Error = "Wayland relay: the socket path " + *Path + " is longer than a socket address holds (" +
               std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)";
      return false;
    }
  int Listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Listen < 0) {
    *Error = std::string("Wayland relay: socket failed: ") + std::strerror(errno);
    return false;
  }
  // A socket of this name is left from an earlier process of this number that was killed.
  struct stat St {};
  if (lstat(Socket.c_str(), &St) == 0 && S_ISSOCK(St.st_mode))
    unlink(Socket.c_str());
  sockaddr_un A = SocketAddress(Socket);
  // Only this user may connect: the socket file is made without group or other permissions.
  mode_t Old = umask(0077);
  int Bound = bind(Listen, reinterpret_cast<sockaddr*>(&A), sizeof A);
  umask(Old);
  int P[2] = {-1, -1};
  if (Bound != 0 || listen(Listen, 128) != 0 || pipe2(P, O_CLOEXEC) != 0) {
    *Error = "Wayland relay: cannot listen on " + Socket + ": " + std::strerror(errno);
    if (Bound == 0)
      unlink(Socket.c_str());
    close(Listen);
    return false;
  }
  pid_t Middle = fork();
  if (Middle == 0) {
    // The relay is no child of the splash: it is never waited for, and outlives it when it must.
    pid_t Relay = fork();
    if (Relay == 0) {
      close(P[0]);
      RelayProcess(Listen, P[1], Compositor, Socket);
    }
    _exit(Relay < 0 ? 1 : 0);
  }
  int Saved = errno;
  close(Listen);
  close(P[1]);
  int Status = 0;
  if (Middle < 0 || waitpid(Middle, &Status, 0) != Middle || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    *Error = std::string("Wayland relay: fork failed: ") + std::strerror(Middle < 0 ? Saved : ECHILD);
    unlink(Socket.c_str());
    close(P[0]);
    return false;
  }
  fcntl(P[0], F_SETFL, O_NONBLOCK);
  Out->ShownFd = P[0];
  Out->Display = Name;
  return true;
}
