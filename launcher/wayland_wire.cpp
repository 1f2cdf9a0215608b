#include "wayland_wire.h"

#include <cstring>

namespace {

// Requests and events by opcode, as the wayland and xdg-shell protocol files number them.
constexpr uint32_t DisplayGetRegistry = 1, DisplayDeleteId = 1;
constexpr uint32_t RegistryBind = 0, RegistryGlobal = 0, RegistryGlobalRemove = 1;
constexpr uint32_t CompositorCreateSurface = 0;
constexpr uint32_t SurfaceAttach = 1, SurfaceCommit = 6;
constexpr uint32_t WmBaseGetXdgSurface = 2;
constexpr uint32_t XdgSurfaceGetToplevel = 1;

// Reads a message's arguments in order; false once one runs past the end.
class TArgs {
public:
  explicit TArgs(const std::vector<uint8_t>& Body) : B(Body) {}
  bool Uint(uint32_t* Out) {
    if (B.size() - At < 4)
      return false;
    std::memcpy(Out, B.data() + At, 4);
    At += 4;
    return true;
  }
  bool String(std::string* Out) {
    uint32_t Length = 0;
    if (!Uint(&Length))
      return false;
    size_t Padded = (static_cast<size_t>(Length) + 3) & ~size_t{3};
    if (B.size() - At < Padded)
      return false;
    // The length counts the terminating zero; 0 is a null string.
    Out->assign(reinterpret_cast<const char*>(B.data() + At), Length ? Length - 1 : 0);
    At += Padded;
    return true;
  }

private:
  const std::vector<uint8_t>& B;
  size_t At = 0;
};

} // namespace

TWaylandWire::TResult TWaylandWire::FromClient(const uint8_t* Bytes, size_t Size) {
  return Feed(Up, true, Bytes, Size);
}

TWaylandWire::TResult TWaylandWire::FromServer(const uint8_t* Bytes, size_t Size) {
  return Feed(Down, false, Bytes, Size);
}

TWaylandWire::TResult TWaylandWire::Fail(std::string Why) {
  Error = std::move(Why);
  return TResult::Broken;
}

TWaylandWire::TResult TWaylandWire::Feed(TStream& S, bool Client, const uint8_t* Bytes, size_t Size) {
  if (!Error.empty())
    return TResult::Broken;
  TResult Result = TResult::Ok;
  while (Size > 0) {
    if (S.HeaderHave < sizeof S.Header) {
      size_t Take = std::min(Size, sizeof S.Header - S.HeaderHave);
      std::memcpy(S.Header + S.HeaderHave, Bytes, Take);
      S.HeaderHave += Take;
      Bytes += Take;
      Size -= Take;
      if (S.HeaderHave < sizeof S.Header)
        break;
      uint32_t SizeOpcode = 0;
      std::memcpy(&S.Object, S.Header, 4);
      std::memcpy(&SizeOpcode, S.Header + 4, 4);
      size_t MessageSize = SizeOpcode >> 16;
      S.Opcode = SizeOpcode & 0xffff;
      const char* From = Client ? "the client" : "the compositor";
      if (MessageSize < sizeof S.Header)
        return Fail(std::string("malformed header from ") + From + ": a message of " +
                    std::to_string(MessageSize) + " bytes, shorter than its header");
      if (MessageSize % 4 != 0)
        return Fail(std::string("malformed header from ") + From + ": a message of " +
                    std::to_string(MessageSize) + " bytes, not a multiple of 4");
      if (MessageSize > WaylandMaxMessage)
        return Fail(std::string("a message of ") + std::to_string(MessageSize) + " bytes from " + From +
                    ", over Wayland's limit of " + std::to_string(WaylandMaxMessage));
      S.BodyLeft = MessageSize - sizeof S.Header;
      S.Keep = Wanted(Client, S.Object, S.Opcode);
      S.Body.clear();
    }
    size_t Take = std::min(Size, S.BodyLeft);
    if (S.Keep)
      S.Body.insert(S.Body.end(), Bytes, Bytes + Take);
    Bytes += Take;
    Size -= Take;
    S.BodyLeft -= Take;
    if (S.BodyLeft > 0)
      break;
    S.HeaderHave = 0;
    if (!S.Keep)
      continue;
    TResult R = Client ? Request(S.Object, S.Opcode, S.Body) : Event(S.Object, S.Opcode, S.Body);
    if (R == TResult::Broken)
      return R;
    if (R == TResult::Shown)
      Result = R;
  }
  return Result;
}

bool TWaylandWire::Wanted(bool Client, uint32_t Object, uint32_t Opcode) const {
  auto It = Objects.find(Object);
  if (It == Objects.end())
    return false;
  switch (It->second.Kind) {
  case TKind::Display:
    return Opcode == (Client ? DisplayGetRegistry : DisplayDeleteId);
  case TKind::Registry:
    return Client ? Opcode == RegistryBind : Opcode == RegistryGlobal || Opcode == RegistryGlobalRemove;
  case TKind::Compositor:
    return Client && Opcode == CompositorCreateSurface;
  case TKind::WmBase:
    return Client && Opcode == WmBaseGetXdgSurface;
  case TKind::XdgSurface:
    return Client && Opcode == XdgSurfaceGetToplevel;
  case TKind::Surface:
    return Client && (Opcode == SurfaceAttach || Opcode == SurfaceCommit);
  }
  return false;
}

TWaylandWire::TResult TWaylandWire::Request(uint32_t Object, uint32_t Opcode,
                                            const std::vector<uint8_t>& Body) {
  TObject& O = Objects.at(Object);
  TArgs A(Body);
  uint32_t Id = 0;
  switch (O.Kind) {
  case TKind::Display: // get_registry(new_id)
    if (!A.Uint(&Id))
      return Fail("malformed wl_display.get_registry from the client");
    Objects[Id] = {TKind::Registry};
    break;
  case TKind::Registry: { // bind(name, interface, version, new_id)
    uint32_t Name = 0, Version = 0;
    std::string Interface;
    if (!A.Uint(&Name) || !A.String(&Interface) || !A.Uint(&Version) || !A.Uint(&Id))
      return Fail("malformed wl_registry.bind from the client");
    if (auto G = Globals.find(Name); G != Globals.end())
      Objects[Id] = {G->second};
    break;
  }
  case TKind::Compositor: // create_surface(new_id)
    if (!A.Uint(&Id))
      return Fail("malformed wl_compositor.create_surface from the client");
    Objects[Id] = {TKind::Surface};
    break;
  case TKind::WmBase: { // get_xdg_surface(new_id, surface)
    uint32_t Surface = 0;
    if (!A.Uint(&Id) || !A.Uint(&Surface))
      return Fail("malformed xdg_wm_base.get_xdg_surface from the client");
    Objects[Id] = {TKind::XdgSurface, Surface};
    break;
  }
  case TKind::XdgSurface: { // get_toplevel(new_id)
    auto S = Objects.find(O.Surface);
    if (S != Objects.end() && S->second.Kind == TKind::Surface)
      S->second.Toplevel = true;
    break;
  }
  case TKind::Surface:
    if (Opcode == SurfaceAttach) { // attach(buffer or null, x, y)
      uint32_t Buffer = 0;
      if (!A.Uint(&Buffer))
        return Fail("malformed wl_surface.attach from the client");
      O.BufferPending = Buffer != 0;
      break;
    }
    // commit: the attached buffer becomes the surface's content, and a toplevel's first shows it.
    bool Showing = O.Toplevel && O.BufferPending && !Shown;
    O.BufferPending = false;
    if (Showing) {
      Shown = true;
      return TResult::Shown;
    }
    break;
  }
  return TResult::Ok;
}

TWaylandWire::TResult TWaylandWire::Event(uint32_t Object, uint32_t Opcode,
                                          const std::vector<uint8_t>& Body) {
  TObject& O = Objects.at(Object);
  TArgs A(Body);
  uint32_t Value = 0;
  if (O.Kind == TKind::Display) { // delete_id(id): the id may be used again for anything
    if (!A.Uint(&Value))
      return Fail("malformed wl_display.delete_id from the compositor");
    if (Value != 1)
      Objects.erase(Value);
    return TResult::Ok;
  }
  if (Opcode == RegistryGlobalRemove) {
    if (!A.Uint(&Value))
      return Fail("malformed wl_registry.global_remove from the compositor");
    Globals.erase(Value);
    return TResult::Ok;
  }
  std::string Interface;
  uint32_t Version = 0;
  if (!A.Uint(&Value) || !A.String(&Interface) || !A.Uint(&Version))
    return Fail("malformed wl_registry.global from the compositor");
  if (Interface == "wl_compositor")
    Globals[Value] = TKind::Compositor;
  else if (Interface == "xdg_wm_base")
    Globals[Value] = TKind::WmBase;
  return TResult::Ok;
}
