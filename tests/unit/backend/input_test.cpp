// Keys and buttons as Windows messages: the key table, the modifiers and the message kinds.
// GoogleTest first: X.h defines None.
#include "backend_test_util.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include "keymap.h"

namespace {

TEST(KeysymToVk, MapsKeysToWindowsVirtualKeys) {
  struct TCase {
    unsigned long Keysym;
    UINT Vk;
  };
  // A virtual key names a key, not a character, so XK_a and XK_A both give 'A' and both Shift keys
  // give 0x10. Keypad digits keep codes of their own (XK_KP_0 is 0x60, not '0'), while keypad Home
  // shares 0x24 with Home.
  const TCase Cases[] = {
      {XK_Escape, 27},    {XK_Return, 13},      {XK_KP_Enter, 13},    {XK_space, 32},    {XK_a, 'A'},
      {XK_z, 'Z'},        {XK_A, 'A'},          {XK_0, '0'},          {XK_9, '9'},       {XK_F1, 0x70},
      {XK_F12, 0x7B},     {XK_Left, 0x25},      {XK_Up, 0x26},        {XK_Right, 0x27},  {XK_Down, 0x28},
      {XK_Tab, 9},        {XK_ISO_Left_Tab, 9}, {XK_BackSpace, 8},    {XK_Delete, 0x2E}, {XK_Shift_L, 0x10},
      {XK_Shift_R, 0x10}, {XK_Control_L, 0x11}, {XK_Control_R, 0x11}, {XK_Alt_L, 0x12},  {XK_KP_0, 0x60},
      {XK_KP_9, 0x69},    {XK_KP_Home, 0x24},   {XK_minus, 0xBD},     {XK_Home, 0x24},   {XK_Next, 0x22},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(X11::KeysymToVk(C.Keysym), C.Vk) << std::hex << C.Keysym;
}

TEST(KeysymToVk, UnknownKeysGetAnUnassignedCode) {
  for (unsigned long Keysym :
       {0x1008FF12ul /* XF86AudioMute */, static_cast<unsigned long>(XK_eacute), 0ul}) {
    UINT Vk = X11::KeysymToVk(Keysym);
    EXPECT_EQ(Vk, X11::VkUnassigned);
    // Checked apart from the line above, which would still pass if VkUnassigned itself were 0.
    EXPECT_NE(Vk, 0u);
  }
}

class Input : public HeadlessTest {
protected:
  // Tests index Sink.Messages from 0, which works because creating the window records nothing.
  TRecordingSink Sink;
  HWND Wnd = nullptr;
  void SetUp() override {
    HeadlessTest::SetUp();
    Wnd = MakeWindow(Sink);
  }
};

// Three injections give four messages: Escape types character 27 and so adds a WM_CHAR, F1 types
// nothing, and a release never adds one.
TEST_F(Input, KeyPressAndReleaseBecomeKeyDownAndKeyUp) {
  X11Testing::InjectKey(Wnd, XK_Escape, 0, true);
  X11Testing::InjectKey(Wnd, XK_Escape, 0, false);
  X11Testing::InjectKey(Wnd, XK_F1, 0, true);
  // Like TranslateMessage, a key that types a character is followed by WM_CHAR.
  ASSERT_EQ(Sink.Kinds(), (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN}));
  EXPECT_EQ(Sink.Messages[0].WParam, 27u);
  EXPECT_EQ(Sink.Messages[0].LParam & 0xFFFF, 1); // repeat count
  EXPECT_EQ(Sink.Messages[1].WParam, 27u);
  EXPECT_EQ(Sink.Messages[2].LParam & (1u << 31), 1u << 31); // released
  EXPECT_EQ(Sink.Messages[3].WParam, 0x70u);
}

// X's state mask leaves out the event's own key. Shift's press arrives with 0 but must read as
// ssShift, and its release arrives with ShiftMask but must read as 0, so the key itself has to be
// added or removed.
TEST_F(Input, ShiftStateIsThatOfTheEventBeingHandled) {
  X11Testing::InjectKey(Wnd, XK_Shift_L, 0, true); // X reports the state before the press
  X11Testing::InjectKey(Wnd, XK_F5, ShiftMask, true);
  X11Testing::InjectKey(Wnd, XK_F5, ControlMask | ShiftMask, true);
  X11Testing::InjectKey(Wnd, XK_Shift_L, ShiftMask, false); // shift released
  X11Testing::InjectKey(Wnd, XK_F5, 0, true);
  // One shift state is recorded per message, and none of these keys types a character, so five
  // events give five entries.
  ASSERT_EQ(Sink.Shifts.size(), 5u);
  EXPECT_EQ(Sink.Shifts[0], ssShift);
  EXPECT_EQ(Sink.Shifts[1], ssShift);
  EXPECT_EQ(Sink.Shifts[2], ssShift | ssCtrl);
  EXPECT_EQ(Sink.Shifts[3], 0);
  EXPECT_EQ(Sink.Shifts[4], 0);
  EXPECT_EQ(Sink.Messages[1].WParam, 0x74u);
}

TEST_F(Input, AltTurnsKeysIntoSystemKeys) {
  X11Testing::InjectKey(Wnd, XK_x, Mod1Mask, true);
  // F10 is a system key even with no modifier held, as on Windows.
  X11Testing::InjectKey(Wnd, XK_F10, 0, true);
  X11Testing::InjectKey(Wnd, XK_x, Mod1Mask | ControlMask, true); // AltGr-like: an ordinary key
  EXPECT_EQ(Sink.Kinds(), (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_KEYDOWN, WM_CHAR}));
  EXPECT_EQ(Sink.Shifts[0], ssAlt);
}

TEST_F(Input, ButtonsBecomeMouseMessagesAtWindowCoordinates) {
  X11Testing::InjectButton(Wnd, Button1, 5, 7, 0, true);
  // As with Shift, the mask still holds the button being released, yet WParam must come out 0. The
  // x of -3 travels as 0xFFFD, so it is cast to int16_t below; read unsigned it would be 65533.
  X11Testing::InjectButton(Wnd, Button1, -3, 400, Button1Mask, false); // released outside
  X11Testing::InjectButton(Wnd, Button3, 1, 1, ShiftMask, true);
  X11Testing::InjectButton(Wnd, 4, 1, 1, 0, true); // wheel: nothing
  ASSERT_EQ(Sink.Kinds(), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN}));
  EXPECT_EQ(Sink.Messages[0].LParam, MAKELPARAM(5, 7));
  EXPECT_EQ(Sink.Messages[0].WParam, WPARAM(MK_LBUTTON));
  EXPECT_EQ(Sink.Shifts[0], ssLeft);
  // Coordinates travel as two signed 16-bit halves.
  EXPECT_EQ(static_cast<int16_t>(LOWORD(Sink.Messages[1].LParam)), -3);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(Sink.Messages[1].LParam)), 400);
  EXPECT_EQ(Sink.Messages[1].WParam, 0u);
  EXPECT_EQ(Sink.Messages[2].WParam, WPARAM(MK_RBUTTON | MK_SHIFT));
  EXPECT_EQ(Sink.Shifts[2], ssRight | ssShift);
}

// One key press can deliver two messages, so the window must be checked again after the first:
// here the handler destroys it during WM_KEYDOWN, and the WM_CHAR for 'a' must be dropped.
TEST_F(Input, AWindowClosedByItsHandlerHearsNothingMore) {
  Sink.OnMessage = [&](TMessage& M) {
    if (M.Msg == WM_KEYDOWN)
      Platform::DestroyWindow(Wnd);
  };
  X11Testing::InjectKey(Wnd, XK_a, 0, true); // would be followed by WM_CHAR
  EXPECT_EQ(Sink.Kinds(), (std::vector<uint32_t>{WM_KEYDOWN}));
}

} // namespace
