#include "wayland_wire.h"

#include <gtest/gtest.h>

#include "wayland_messages.h"

namespace {

using namespace WaylandTest;

struct TStep {
  bool FromClient;
  TBytes Bytes;
};
constexpr bool C = true, S = false;

TBytes Cat(std::initializer_list<TBytes> Parts) {
  TBytes Out;
  for (const TBytes& P : Parts)
    Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

// The steps before a buffer is attached: registry, globals, binds, surface, xdg_surface, toplevel.
std::vector<TStep> Toplevel(std::vector<TStep> Then) {
  std::vector<TStep> Out = {{C, ClientRegistry()}, {S, ServerGlobals()}, {C, ClientToplevel()}};
  Out.insert(Out.end(), Then.begin(), Then.end());
  return Out;
}

// Headers no encoder makes: a size shorter than the header, not a multiple of 4, over the limit.
TBytes Header(uint32_t Object, uint32_t Size) {
  TBytes Out;
  Put(Out, Object);
  Put(Out, Size << 16);
  Out.resize(Size > 8 ? Size : 8, 0);
  return Out;
}

struct TCase {
  const char* Name;
  std::vector<TStep> Steps;
  int ShownAt;        // index of the step that shows the toplevel; -1: none does
  const char* Broken; // part of the reason when the last step breaks the connection
};

const TCase Cases[] = {
    {"buffer committed to a toplevel", Toplevel({{C, AttachCommit(20)}}), 3, nullptr},
    {"only the first buffer counts", Toplevel({{C, AttachCommit(20)}, {C, AttachCommit(21)}}), 3, nullptr},
    {"commit with nothing attached", Toplevel({{C, Message(5, 6)}}), -1, nullptr},
    {"a null buffer is no content", Toplevel({{C, AttachCommit(0)}}), -1, nullptr},
    {"attach then null before the commit",
     Toplevel({{C, Cat({Message(5, 1, {20u, 0u, 0u}), AttachCommit(0)})}}), -1, nullptr},
    {"a commit later than the attach's",
     Toplevel({{C, Message(5, 1, {20u, 0u, 0u})}, {S, Message(1, 1, {30u})}, {C, Message(5, 6)}}), 5,
     nullptr},
    {"a surface with no toplevel role",
     {{C, ClientRegistry()},
      {S, ServerGlobals()},
      {C, ClientToplevel()},
      {C, Message(3, 0, {8u})},
      {C, Message(8, 1, {20u, 0u, 0u})},
      {C, Message(8, 6)}},
     -1,
     nullptr},
    {"bound before the compositor named its globals",
     {{C, ClientRegistry()}, {C, ClientToplevel()}, {S, ServerGlobals()}, {C, AttachCommit(20)}},
     -1,
     nullptr},
    {"a global removed before the bind",
     {{C, ClientRegistry()},
      {S, ServerGlobals()},
      {S, Message(2, 1, {1u})},
      {C, ClientToplevel()},
      {C, AttachCommit(20)}},
     -1,
     nullptr},
    {"the interface a client names is not what counts",
     {{C, ClientRegistry()},
      {S, ServerGlobals()},
      {C, Message(2, 0, {9u, std::string("wl_compositor"), 4u, 3u})},
      {C, Message(2, 0, {2u, std::string("xdg_wm_base"), 2u, 4u})},
      {C, Cat({Message(3, 0, {5u}), Message(4, 2, {6u, 5u}), Message(6, 1, {7u})})},
      {C, AttachCommit(20)}},
     -1,
     nullptr},
    {"a surface's id reused after delete_id",
     Toplevel({{C, Message(5, 0)},
               {S, Message(1, 1, {5u})},
               {C, Message(5, 1, {20u, 0u, 0u})},
               {C, Message(5, 6)}}),
     -1, nullptr},
    {"a message shorter than its header", {{C, Header(1, 4)}}, -1, "shorter than its header"},
    {"a size that is no multiple of 4", {{S, Header(1, 10)}}, -1, "not a multiple of 4"},
    {"a message over the size limit", {{C, Header(1, 4100)}}, -1, "over Wayland's limit of 4096"},
    {"get_registry without its id", {{C, Message(1, 1)}}, -1, "wl_display.get_registry"},
    {"a bind whose string runs past the message",
     {{C, ClientRegistry()}, {C, Message(2, 0, {1u, 400u})}},
     -1,
     "wl_registry.bind"},
    {"a global without its interface",
     {{C, ClientRegistry()}, {S, Message(2, 0, {1u})}},
     -1,
     "wl_registry.global"},
};

// Each case fed whole, then a byte at a time: messages cut anywhere read the same.
TEST(WaylandWire, SeesTheFirstBufferOfAToplevelAndRefusesBrokenMessages) {
  for (const TCase& K : Cases)
    for (bool ByteAtATime : {false, true}) {
      SCOPED_TRACE(std::string(K.Name) + (ByteAtATime ? ", a byte at a time" : ""));
      TWaylandWire W;
      const std::vector<TStep>& All = K.Steps;
      int Shown = -1;
      TWaylandWire::TResult Last = TWaylandWire::TResult::Ok;
      for (size_t I = 0; I < All.size(); ++I) {
        const TBytes& B = All[I].Bytes;
        auto Feed = [&](const uint8_t* P, size_t N) {
          TWaylandWire::TResult R = All[I].FromClient ? W.FromClient(P, N) : W.FromServer(P, N);
          if (R == TWaylandWire::TResult::Shown) {
            EXPECT_EQ(Shown, -1) << "shown twice";
            Shown = static_cast<int>(I);
          }
          if (R == TWaylandWire::TResult::Broken)
            Last = R;
        };
        if (ByteAtATime)
          for (uint8_t Byte : B)
            Feed(&Byte, 1);
        else
          Feed(B.data(), B.size());
        if (Last == TWaylandWire::TResult::Broken) {
          EXPECT_EQ(I + 1, All.size()) << "broken early: " << W.Why();
          break;
        }
      }
      EXPECT_EQ(Shown, K.ShownAt);
      if (K.Broken) {
        EXPECT_EQ(Last, TWaylandWire::TResult::Broken);
        EXPECT_NE(W.Why().find(K.Broken), std::string::npos) << W.Why();
        uint8_t More[8] = {};
        EXPECT_EQ(W.FromClient(More, sizeof More), TWaylandWire::TResult::Broken)
            << "a broken stream stays broken";
      } else {
        EXPECT_EQ(Last, TWaylandWire::TResult::Ok) << W.Why();
      }
    }
}

} // namespace
