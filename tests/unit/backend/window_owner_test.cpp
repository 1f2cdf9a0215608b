// Whose window it is: the server's pid over the window's own claims, the claims only from this machine.
#include <gtest/gtest.h>

#include "window_owner.h"

namespace {

struct TOwnerCase {
  const char* What;
  X11::TWindowClaims Claims;
  int Owner;
};

TEST(WindowOwner, TheServersPidDecidesElseTheWindowsClaimFromThisMachine) {
  const TOwnerCase Cases[] = {
      {"the server's pid alone", {4200, 0, ""}, 4200},
      {"a forged _NET_WM_PID", {4200, 77, ""}, 4200},
      {"the server's pid with another machine named", {4200, 77, "far-away"}, 4200},
      {"no server pid: _NET_WM_PID", {0, 77, ""}, 77},
      {"no server pid: _NET_WM_PID from this machine", {0, 77, "box"}, 77},
      {"no server pid: this machine by its full name", {0, 77, "BOX.example.org"}, 77},
      {"no server pid: another machine", {0, 77, "far-away"}, 0},
      {"no server pid: another machine by the same first label", {0, 77, "box2.example.org"}, 0},
      {"nothing known", {0, 0, ""}, 0},
      {"a negative pid is none", {0, -5, ""}, 0},
  };
  for (const TOwnerCase& C : Cases)
    EXPECT_EQ(X11::WindowOwner(C.Claims, "box"), C.Owner) << C.What;
}

TEST(WindowOwner, HostNames) {
  struct {
    const char *A, *B;
    bool Same;
  } Cases[] = {
      {"box", "box", true},
      {"Box", "bOX", true},
      {"box", "box.example.org", true},
      {"box.example.org", "box", true},
      {"box.example.org", "box.example.org", true},
      {"box.example.org", "box.other.net", false},
      {"box", "boxer", false},
      {"box", "bo", false},
      {"box", "box.", true},
      {"", "box", false},
      {"box", "", false},
      {"", "", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(X11::SameHost(C.A, C.B), C.Same) << C.A << " / " << C.B;
}

} // namespace
