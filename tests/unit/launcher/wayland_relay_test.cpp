// The relay process between real sockets: a fake compositor listening where WAYLAND_DISPLAY says,
// clients connecting where the relay tells the command to.
#include "posix_wayland_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "wayland_messages.h"

namespace {

using namespace WaylandTest;
using namespace std::chrono_literals;

int Listen(const std::string& Path) {
  int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strcpy(A.sun_path, Path.c_str());
  if (bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || listen(Fd, 16) != 0)
    ADD_FAILURE() << "cannot listen on " << Path;
  return Fd;
}

int Connect(const std::string& Path) {
  int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strcpy(A.sun_path, Path.c_str());
  if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
    ADD_FAILURE() << "cannot connect to " << Path << ": " << std::strerror(errno);
  return Fd;
}

bool Readable(int Fd, int Ms = 5000) {
  pollfd P{Fd, POLLIN, 0};
  return poll(&P, 1, Ms) == 1;
}

int Accept(int Listener) {
  EXPECT_TRUE(Readable(Listener)) << "the relay never connected to the compositor";
  return accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void Send(int Fd, const TBytes& Bytes, const std::vector<int>& Fds = {}) {
  iovec V{const_cast<uint8_t*>(Bytes.data()), Bytes.size()};
  msghdr M{};
  M.msg_iov = &V;
  M.msg_iovlen = 1;
  alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * 8)];
  if (!Fds.empty()) {
    M.msg_control = Control;
    M.msg_controllen = CMSG_SPACE(sizeof(int) * Fds.size());
    cmsghdr* H = CMSG_FIRSTHDR(&M);
    H->cmsg_level = SOL_SOCKET;
    H->cmsg_type = SCM_RIGHTS;
    H->cmsg_len = CMSG_LEN(sizeof(int) * Fds.size());
    std::memcpy(CMSG_DATA(H), Fds.data(), sizeof(int) * Fds.size());
  }
  ASSERT_EQ(sendmsg(Fd, &M, MSG_NOSIGNAL), static_cast<ssize_t>(Bytes.size()));
}

// What one side received: the bytes, and each descriptor with the byte offset it came at.
struct TReceived {
  TBytes Bytes;
  std::vector<std::pair<int, size_t>> Fds;
  bool Ended = false;
};

// Reads until Want bytes have come (or the other side ends, or 5 s pass).
TReceived Receive(int Fd, size_t Want) {
  TReceived R;
  while (R.Bytes.size() < Want && Readable(Fd)) {
    uint8_t Buf[4096];
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * 32)];
    iovec V{Buf, sizeof Buf};
    msghdr M{};
    M.msg_iov = &V;
    M.msg_iovlen = 1;
    M.msg_control = Control;
    M.msg_controllen = sizeof Control;
    ssize_t N = recvmsg(Fd, &M, MSG_CMSG_CLOEXEC);
    if (N <= 0) {
      R.Ended = true;
      break;
    }
    for (cmsghdr* H = CMSG_FIRSTHDR(&M); H; H = CMSG_NXTHDR(&M, H))
      for (size_t I = 0; I < (H->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++I) {
        int Got;
        std::memcpy(&Got, CMSG_DATA(H) + I * sizeof(int), sizeof Got);
        R.Fds.push_back({Got, R.Bytes.size()});
      }
    R.Bytes.insert(R.Bytes.end(), Buf, Buf + N);
  }
  return R;
}

bool Ends(int Fd) {
  return Receive(Fd, SIZE_MAX).Ended;
}

ino_t Inode(int Fd) {
  struct stat S {};
  fstat(Fd, &S);
  return S.st_ino;
}

bool Exists(const std::string& Path) {
  struct stat S {};
  return lstat(Path.c_str(), &S) == 0;
}

class WaylandRelay : public ::testing::Test {
protected:
  void SetUp() override {
    char Template[] = "/tmp/splash-relay-test-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
    setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", "fake-0", 1);
    unsetenv("WAYLAND_SOCKET");
    Compositor = Listen(Dir + "/fake-0");
  }
  void TearDown() override {
    for (int Fd : Open)
      close(Fd);
    if (Relay.ShownFd >= 0)
      close(Relay.ShownFd);
    // With the splash and every connection gone, the relay ends and takes its socket with it.
    if (!Relay.Display.empty()) {
      auto Until = std::chrono::steady_clock::now() + 5s;
      while (Exists(SocketPath()) && std::chrono::steady_clock::now() < Until)
        std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(Exists(SocketPath())) << "the relay outlived the splash and its connections";
    }
    close(Compositor);
    std::system(("rm -rf " + Dir).c_str());
  }

  // Starts the relay with its lines on standard error kept in a file.
  void Start() {
    LogPath = Dir + "/stderr";
    int Log = open(LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int Saved = dup(2);
    dup2(Log, 2);
    std::string Error;
    bool Started = StartWaylandRelay(&Relay, &Error);
    dup2(Saved, 2);
    close(Saved);
    close(Log);
    ASSERT_TRUE(Started) << Error;
  }
  std::string SocketPath() const { return Dir + "/" + Relay.Display; }
  std::string Log() const {
    std::ifstream In(LogPath);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  // A client through the relay and the compositor's end of it.
  std::pair<int, int> Connection() {
    int Client = Connect(SocketPath());
    int Server = Accept(Compositor);
    Open.push_back(Client);
    Open.push_back(Server);
    return {Client, Server};
  }

  std::string Dir, LogPath;
  int Compositor = -1;
  TWaylandRelay Relay;
  std::vector<int> Open;
};

TEST_F(WaylandRelay, OffersTheCommandASocketOnlyThisUserReaches) {
  Start();
  EXPECT_EQ(Relay.Display.rfind("splash-wayland-", 0), 0u) << Relay.Display;
  struct stat S {};
  ASSERT_EQ(lstat(SocketPath().c_str(), &S), 0);
  EXPECT_TRUE(S_ISSOCK(S.st_mode));
  EXPECT_EQ(S.st_mode & 077, 0u) << std::oct << S.st_mode;
  EXPECT_EQ(fcntl(Relay.ShownFd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST_F(WaylandRelay, PassesBytesAndDescriptorsInOrderBothWays) {
  Start();
  auto [Client, Server] = Connection();
  int Pipes[3][2];
  for (auto& P : Pipes)
    ASSERT_EQ(pipe(P), 0);
  TBytes A = Message(1, 0, {40u}), B = Message(9, 3, {std::string("one")}), Cc = Message(9, 4, {1u, 2u});
  Send(Client, A);
  Send(Client, B, {Pipes[0][0], Pipes[1][0]});
  Send(Client, Cc, {Pipes[2][0]});
  TBytes Whole = A;
  Whole.insert(Whole.end(), B.begin(), B.end());
  Whole.insert(Whole.end(), Cc.begin(), Cc.end());
  TReceived Up = Receive(Server, Whole.size());
  EXPECT_EQ(Up.Bytes, Whole);
  ASSERT_EQ(Up.Fds.size(), 3u);
  size_t Starts[3] = {A.size(), A.size(), A.size() + B.size()};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Inode(Up.Fds[I].first), Inode(Pipes[I][0])) << "descriptor " << I << " out of order";
    EXPECT_LE(Up.Fds[I].second, Starts[I]) << "descriptor " << I << " came after its message";
  }
  // And from the compositor: an event with a descriptor (as a keymap comes).
  TBytes E = Message(30, 0, {1u, 4096u});
  Send(Server, E, {Pipes[0][1]});
  TReceived Down = Receive(Client, E.size());
  EXPECT_EQ(Down.Bytes, E);
  ASSERT_EQ(Down.Fds.size(), 1u);
  EXPECT_EQ(Inode(Down.Fds[0].first), Inode(Pipes[0][1]));
  for (auto& P : Pipes) {
    close(P[0]);
    close(P[1]);
  }
  for (auto* R : {&Up, &Down})
    for (auto& F : R->Fds)
      close(F.first);
}

// A large burst (more than a socket buffer holds) goes through whole while the other side is slow.
TEST_F(WaylandRelay, KeepsEveryByteOfABurstTheOtherSideReadsLate) {
  Start();
  auto [Client, Server] = Connection();
  TBytes Burst;
  for (uint32_t I = 0; Burst.size() < 4u << 20; ++I) {
    TBytes M = Message(100 + I % 50, I % 7, {I, I * 3u, std::string(static_cast<size_t>(I % 200), 'x')});
    Burst.insert(Burst.end(), M.begin(), M.end());
  }
  std::thread Writer([&, C = Client] { Send(C, Burst); });
  std::this_thread::sleep_for(200ms);
  TReceived Up = Receive(Server, Burst.size());
  Writer.join();
  EXPECT_EQ(Up.Bytes.size(), Burst.size());
  EXPECT_TRUE(Up.Bytes == Burst);
}

// A side that writes until every buffer on the way is full and then hangs up: what the relay still
// holds for the other side, bytes and descriptors in order, reaches it before the end does.
TEST_F(WaylandRelay, DeliversWhatItHoldsAfterOneSideHasHungUp) {
  Start();
  int Pipes[4][2];
  for (auto& P : Pipes)
    ASSERT_EQ(pipe(P), 0);
  for (bool FromClient : {true, false}) {
    SCOPED_TRACE(FromClient ? "the client hangs up" : "the compositor hangs up");
    auto [Client, Server] = Connection();
    int From = FromClient ? Client : Server, To = FromClient ? Server : Client;
    TBytes Sent;
    std::vector<size_t> FdAt; // the offset of each descriptor's message
    // Until nothing more fits for half a second: the other side reads nothing meanwhile.
    for (uint32_t I = 0;; ++I) {
      TBytes M = Message(100 + I % 50, I % 7, {I, std::string(static_cast<size_t>(I % 300), 'x')});
      std::vector<int> Fds;
      if (I % 16 == 0)
        Fds.push_back(Pipes[FdAt.size() % 4][0]);
      size_t Done = 0;
      while (Done < M.size()) {
        iovec V{M.data() + Done, M.size() - Done};
        msghdr H{};
        H.msg_iov = &V;
        H.msg_iovlen = 1;
        alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))];
        if (Done == 0 && !Fds.empty()) {
          H.msg_control = Control;
          H.msg_controllen = sizeof Control;
          cmsghdr* C = CMSG_FIRSTHDR(&H);
          C->cmsg_level = SOL_SOCKET;
          C->cmsg_type = SCM_RIGHTS;
          C->cmsg_len = CMSG_LEN(sizeof(int));
          std::memcpy(CMSG_DATA(C), Fds.data(), sizeof(int));
        }
        ssize_t N = sendmsg(From, &H, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (N > 0) {
          if (Done == 0 && !Fds.empty())
            FdAt.push_back(Sent.size());
          Sent.insert(Sent.end(), M.begin() + static_cast<long>(Done),
                      M.begin() + static_cast<long>(Done) + N);
          Done += static_cast<size_t>(N);
          continue;
        }
        ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
        pollfd P{From, POLLOUT, 0};
        if (poll(&P, 1, 500) != 1)
          break;
      }
      if (Done < M.size())
        break;
    }
    close(From);
    // The other side starts reading once the relay has had time to take in the hang-up: only how
    // surely a fault shows depends on it, never whether a sound relay passes.
    std::this_thread::sleep_for(300ms);
    TReceived Got = Receive(To, SIZE_MAX);
    EXPECT_TRUE(Got.Ended);
    EXPECT_EQ(Got.Bytes.size(), Sent.size());
    EXPECT_TRUE(Got.Bytes == Sent);
    EXPECT_EQ(Got.Fds.size(), FdAt.size());
    for (size_t I = 0; I < Got.Fds.size(); ++I) {
      if (I < FdAt.size()) {
        EXPECT_EQ(Inode(Got.Fds[I].first), Inode(Pipes[I % 4][0])) << "descriptor " << I << " out of order";
        EXPECT_LE(Got.Fds[I].second, FdAt[I]) << "descriptor " << I << " came after its message";
      }
      close(Got.Fds[I].first);
    }
  }
  for (auto& P : Pipes) {
    close(P[0]);
    close(P[1]);
  }
}

TEST_F(WaylandRelay, TellsWhenAToplevelOfAnyConnectionShowsItsFirstBuffer) {
  Start();
  auto [Idle, IdleServer] = Connection();
  auto [Client, Server] = Connection();
  Send(Idle, ClientRegistry());
  Send(Client, ClientRegistry());
  Send(Server, ServerGlobals());
  // A client binds once it has the globals.
  ASSERT_EQ(Receive(Client, ServerGlobals().size()).Bytes, ServerGlobals());
  Send(Client, ClientToplevel());
  Send(Client, Message(5, 6));
  ASSERT_EQ(Receive(Server, ClientRegistry().size() + ClientToplevel().size() + 8).Bytes.size(),
            ClientRegistry().size() + ClientToplevel().size() + 8);
  EXPECT_FALSE(Readable(Relay.ShownFd, 200)) << "told before any buffer";
  Send(Client, AttachCommit(20));
  EXPECT_TRUE(Readable(Relay.ShownFd));
  EXPECT_TRUE(WaylandToplevelShown(Relay.ShownFd));
}

TEST_F(WaylandRelay, ABrokenConnectionEndsAloneWithALine) {
  Start();
  auto [Bad, BadServer] = Connection();
  auto [Good, GoodServer] = Connection();
  TBytes Long;
  Put(Long, 3);
  Put(Long, 4100u << 16);
  Long.resize(4100, 0);
  Send(Bad, Long);
  EXPECT_TRUE(Ends(Bad));
  EXPECT_TRUE(Ends(BadServer));
  // The compositor closing one connection ends that one too, the client told by its end.
  auto [Dropped, DroppedServer] = Connection();
  close(DroppedServer);
  EXPECT_TRUE(Ends(Dropped));
  TBytes M = Message(1, 0, {7u});
  Send(Good, M);
  EXPECT_EQ(Receive(GoodServer, M.size()).Bytes, M);
  Send(GoodServer, M);
  EXPECT_EQ(Receive(Good, M.size()).Bytes, M);
  std::string L = Log();
  EXPECT_NE(
      L.find("connection 1 ended: a message of 4100 bytes from the client, over Wayland's limit of 4096"),
      std::string::npos)
      << L;
  EXPECT_NE(L.find("connection 3 ended: the compositor closed it"), std::string::npos) << L;
  EXPECT_EQ(L.find("connection 2"), std::string::npos) << L;
}

TEST_F(WaylandRelay, OutlivesTheSplashWhileAConnectionIsOpen) {
  Start();
  auto [Client, Server] = Connection();
  close(Relay.ShownFd);
  Relay.ShownFd = -1;
  std::this_thread::sleep_for(100ms);
  TBytes M = Message(1, 0, {7u});
  Send(Client, M);
  EXPECT_EQ(Receive(Server, M.size()).Bytes, M);
  // A process the program started may still connect while the program's connection is open.
  auto [Late, LateServer] = Connection();
  Send(Late, M);
  EXPECT_EQ(Receive(LateServer, M.size()).Bytes, M);
  EXPECT_TRUE(Exists(SocketPath()));
}

TEST_F(WaylandRelay, NamesWhyItCannotStart) {
  struct TCase {
    const char* Name;
    const char* Display;
    const char* Socket;
    std::string Runtime;
    const char* Error; // nullptr: no relay and nothing to say
  };
  const std::string LongDisplay = "/" + std::string(120, 'w');
  const TCase Cases[] = {
      {"no Wayland session", nullptr, nullptr, Dir, nullptr},
      {"a connection handed down already", "fake-0", "5", Dir, nullptr},
      {"no runtime folder", "fake-0", nullptr, "", "XDG_RUNTIME_DIR is not set"},
      {"a runtime folder too deep for a socket", "fake-0", nullptr, Dir + "/" + std::string(100, 'd'),
       "is longer than a socket address holds"},
      {"a compositor path too long", LongDisplay.c_str(), nullptr, Dir,
       "is longer than a socket address holds"},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    K.Display ? setenv("WAYLAND_DISPLAY", K.Display, 1) : unsetenv("WAYLAND_DISPLAY");
    K.Socket ? setenv("WAYLAND_SOCKET", K.Socket, 1) : unsetenv("WAYLAND_SOCKET");
    K.Runtime.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", K.Runtime.c_str(), 1);
    TWaylandRelay R;
    std::string Error;
    EXPECT_FALSE(StartWaylandRelay(&R, &Error));
    EXPECT_EQ(R.ShownFd, -1);
    if (K.Error)
      EXPECT_NE(Error.find(K.Error), std::string::npos) << Error;
    else
      EXPECT_EQ(Error, "");
  }
}

} // namespace
