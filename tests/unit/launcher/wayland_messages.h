// Wayland messages as a client and a compositor put them on the wire, for the relay's tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace WaylandTest {

using TBytes = std::vector<uint8_t>;
using TArg = std::variant<uint32_t, std::string>;

inline void Put(TBytes& Out, uint32_t V) {
  uint8_t B[4];
  std::memcpy(B, &V, 4);
  Out.insert(Out.end(), B, B + 4);
}

// One message: header (object, size << 16 | opcode) and its arguments, strings with their zero and padding.
inline TBytes Message(uint32_t Object, uint32_t Opcode, const std::vector<TArg>& Args = {}) {
  TBytes Body;
  for (const TArg& A : Args) {
    if (const uint32_t* U = std::get_if<uint32_t>(&A)) {
      Put(Body, *U);
      continue;
    }
    const std::string& S = std::get<std::string>(A);
    Put(Body, static_cast<uint32_t>(S.size() + 1));
    Body.insert(Body.end(), S.begin(), S.end());
    Body.resize((Body.size() + 1 + 3) & ~size_t{3}, 0);
  }
  TBytes Out;
  Put(Out, Object);
  Put(Out, static_cast<uint32_t>((Body.size() + 8) << 16 | Opcode));
  Out.insert(Out.end(), Body.begin(), Body.end());
  return Out;
}

// The client's registry (2), asked before the compositor lists its globals.
inline TBytes ClientRegistry() {
  return Message(1, 1, {2u});
}

// The client's requests up to a toplevel on surface 5 (xdg_surface 6, xdg_toplevel 7), once the
// compositor has listed ServerGlobals(): wl_compositor bound as 3, xdg_wm_base as 4.
inline TBytes ClientToplevel() {
  TBytes Out;
  for (const TBytes& M : {Message(2, 0, {1u, std::string("wl_compositor"), 4u, 3u}),
                          Message(2, 0, {2u, std::string("xdg_wm_base"), 2u, 4u}), Message(3, 0, {5u}),
                          Message(4, 2, {6u, 5u}), Message(6, 1, {7u})})
    Out.insert(Out.end(), M.begin(), M.end());
  return Out;
}

inline TBytes ServerGlobals() {
  TBytes Out;
  for (const TBytes& M :
       {Message(2, 0, {1u, std::string("wl_compositor"), 4u}), Message(2, 0, {9u, std::string("wl_shm"), 1u}),
        Message(2, 0, {2u, std::string("xdg_wm_base"), 2u})})
    Out.insert(Out.end(), M.begin(), M.end());
  return Out;
}

// attach(buffer) and commit on surface 5.
inline TBytes AttachCommit(uint32_t Buffer) {
  TBytes Out = Message(5, 1, {Buffer, 0u, 0u});
  TBytes Commit = Message(5, 6);
  Out.insert(Out.end(), Commit.begin(), Commit.end());
  return Out;
}

} // namespace WaylandTest
