// What the Wayland relay reads of one connection: message boundaries, and the few messages that make
// a toplevel and commit its first buffer. Everything else passes unread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// libwayland refuses longer messages (WL_MAX_MESSAGE_SIZE).
constexpr size_t WaylandMaxMessage = 4096;

class TWaylandWire {
public:
  enum class TResult { Ok, Shown, Broken };
  // Bytes the client sent, in order. Shown when they hold the first buffer committed to a toplevel of
  // this connection; Broken (Why() says what) when they cannot be Wayland messages.
  TResult FromClient(const uint8_t* Bytes, size_t Size);
  // Bytes the compositor sent, in order: the registry's globals and the ids it frees.
  TResult FromServer(const uint8_t* Bytes, size_t Size);
  const std::string& Why() const { return Error; }

private:
  enum class TKind : uint8_t { Display, Registry, Compositor, WmBase, Surface, XdgSurface };
  struct TObject {
    TKind Kind;
    uint32_t Surface = 0;       // an xdg_surface's wl_surface
    bool Toplevel = false;      // a wl_surface given the xdg_toplevel role
    bool BufferPending = false; // a wl_surface's attach since its last commit was of a buffer
  };
  // One direction's framing: the header being read, then the body kept (when it is read) or skipped.
  struct TStream {
    uint8_t Header[8];
    size_t HeaderHave = 0;
    size_t BodyLeft = 0;
    bool Keep = false;
    uint32_t Object = 0, Opcode = 0;
    std::vector<uint8_t> Body;
  };

  TResult Feed(TStream& S, bool Client, const uint8_t* Bytes, size_t Size);
  bool Wanted(bool Client, uint32_t Object, uint32_t Opcode) const;
  TResult Request(uint32_t Object, uint32_t Opcode, const std::vector<uint8_t>& Body);
  TResult Event(uint32_t Object, uint32_t Opcode, const std::vector<uint8_t>& Body);
  TResult Fail(std::string Why);

  std::unordered_map<uint32_t, TObject> Objects{{1, {TKind::Display}}};
  std::unordered_map<uint32_t, TKind> Globals; // registry global name -> wl_compositor or xdg_wm_base
  TStream Up, Down;
  bool Shown = false;
  std::string Error;
};
