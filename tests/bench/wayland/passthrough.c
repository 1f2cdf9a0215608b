/* The least a relay process can do, as the benchmark's floor for the splash's Wayland relay: every
 * connection to LISTEN is passed to COMPOSITOR, bytes and descriptors, with one poll, one recvmsg and
 * one sendmsg a batch and nothing read. Runs until killed.
 *   wayland_passthrough LISTEN COMPOSITOR
 * Prints "ready" once LISTEN takes connections. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

enum { MaxPairs = 64 };

static int Listen, Ends[MaxPairs * 2], Count;

static int Address(struct sockaddr_un* A, const char* Path) {
  memset(A, 0, sizeof *A);
  A->sun_family = AF_UNIX;
  if (strlen(Path) >= sizeof A->sun_path)
    return 0;
  strcpy(A->sun_path, Path);
  return 1;
}

static void Drop(int Pair) {
  close(Ends[Pair * 2]);
  close(Ends[Pair * 2 + 1]);
  Ends[Pair * 2] = Ends[--Count * 2];
  Ends[Pair * 2 + 1] = Ends[Count * 2 + 1];
}

/* One batch from one end to its other; 0 once the pair is over. Blocking sends keep it short: the
 * benchmark's client waits for each answer. */
static int Pass(int From, int To) {
  static char Bytes[65536];
  _Alignas(struct cmsghdr) static char Control[CMSG_SPACE(sizeof(int) * 253)];
  struct iovec V = {Bytes, sizeof Bytes};
  struct msghdr M = {
      .msg_iov = &V, .msg_iovlen = 1, .msg_control = Control, .msg_controllen = sizeof Control};
  ssize_t N = recvmsg(From, &M, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (N < 0)
    return errno == EAGAIN || errno == EINTR;
  if (N == 0)
    return 0;
  struct cmsghdr* H = CMSG_FIRSTHDR(&M);
  int Fds = H && H->cmsg_type == SCM_RIGHTS ? (int)((H->cmsg_len - CMSG_LEN(0)) / sizeof(int)) : 0;
  M.msg_controllen = Fds ? CMSG_SPACE(Fds * sizeof(int)) : 0;
  M.msg_control = Fds ? Control : NULL;
  for (size_t Sent = 0; Sent < (size_t)N;) {
    V.iov_base = Bytes + Sent;
    V.iov_len = (size_t)N - Sent;
    ssize_t K = sendmsg(To, &M, MSG_NOSIGNAL);
    if (K < 0 && errno == EINTR)
      continue;
    if (K < 0)
      return 0;
    M.msg_control = NULL;
    M.msg_controllen = 0;
    Sent += (size_t)K;
  }
  for (int I = 0; I < Fds; ++I)
    close(((int*)CMSG_DATA(H))[I]);
  return 1;
}

int main(int Argc, char** Argv) {
  struct sockaddr_un Here, There;
  if (Argc != 3 || !Address(&Here, Argv[1]) || !Address(&There, Argv[2])) {
    fprintf(stderr, "usage: wayland_passthrough LISTEN COMPOSITOR (socket paths)\n");
    return 2;
  }
  /* In a session of its own, as the splash's relay is: with autogroups the scheduler wakes such a
   * process sooner (about 5% of a round trip here), and the floor should not count that against it. */
  setsid();
  Listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlink(Argv[1]);
  if (bind(Listen, (struct sockaddr*)&Here, sizeof Here) != 0 || listen(Listen, 16) != 0) {
    fprintf(stderr, "wayland_passthrough: cannot listen on %s: %s\n", Argv[1], strerror(errno));
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    struct pollfd P[MaxPairs * 2 + 1];
    P[0] = (struct pollfd){Listen, POLLIN, 0};
    for (int I = 0; I < Count * 2; ++I)
      P[I + 1] = (struct pollfd){Ends[I], POLLIN, 0};
    if (poll(P, (nfds_t)(Count * 2 + 1), -1) < 0)
      continue;
    int Over[MaxPairs] = {0};
    for (int I = 0; I < Count * 2; ++I)
      if (P[I + 1].revents && !Over[I / 2] && !Pass(Ends[I], Ends[I ^ 1]))
        Over[I / 2] = 1;
    /* From the last, so the pair moved into a dropped one's place is never one still to drop. */
    for (int I = Count - 1; I >= 0; --I)
      if (Over[I])
        Drop(I);
    if (P[0].revents & POLLIN) {
      int Client = accept4(Listen, NULL, NULL, SOCK_CLOEXEC);
      int Server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (Client < 0 || Count == MaxPairs || connect(Server, (struct sockaddr*)&There, sizeof There) != 0) {
        fprintf(stderr, "wayland_passthrough: a connection refused: %s\n", strerror(errno));
        close(Client);
        close(Server);
        continue;
      }
      Ends[Count * 2] = Client;
      Ends[Count * 2 + 1] = Server;
      ++Count;
    }
  }
}
