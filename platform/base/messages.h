// Window messages as the framework passes them around, on every platform.
#pragma once
#include <cstdint>
#include <functional>

// The form's window, as the window system knows it. Declared the way the Windows headers do, so
// both those headers and ours name the same type.
struct HWND__;
typedef HWND__* HWND;

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

// A form's message handler: bound code and object, replaceable by a hook that forwards to it.
using TWndMethod = std::function<void(TMessage&)>;

// The message numbers the framework itself relies on (the Windows values).
namespace Msgs {
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Close = 0x0010;
constexpr uint32_t ShowWindow = 0x0018;
constexpr uint32_t KeyDown = 0x0100;
constexpr uint32_t SysKeyDown = 0x0104;
constexpr uint32_t Timer = 0x0113;
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t CaptureChanged = 0x0215;
} // namespace Msgs

// The modifier keys and mouse buttons held during a key or mouse message (Platform::ShiftState).
enum TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = uint8_t;
