// Windows only: the program's form, made from its description (and shown) and freed again many
// times, gives back every GDI and USER object it took.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "Unit1.h"
#include "test_files.h"
#include "reader.h"

namespace {

struct TGuiCounts {
  DWORD Gdi = 0, User = 0;
};

TGuiCounts GuiResources() {
  return {GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
          GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)};
}

bool UnderWine() {
  HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
  return Ntdll && GetProcAddress(Ntdll, "wine_get_version");
}

// Wine's GetGuiResources answers 0. Its GDI handle table, though, takes a handle whose upper word is
// 0 as whatever object holds that slot now, so asking every slot's type counts the live objects.
size_t WineLiveGdiObjects() {
  size_t Count = 0;
  for (uintptr_t Slot = 1; Slot < 0x10000; ++Slot)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(Slot)))
      ++Count;
  return Count;
}

BOOL CALLBACK CountWindow(HWND, LPARAM Counter) {
  ++*reinterpret_cast<size_t*>(Counter);
  return TRUE;
}

size_t ThreadWindows() {
  size_t Count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&Count));
  return Count;
}

// What one form held, to ask the system afterwards whether each is gone.
struct THandles {
  HWND Window = nullptr;
  HDC BufferDC = nullptr;
  HBITMAP BufferBitmap = nullptr;
};

// The program's form read from its description, with its window, pixel buffer and layered picture;
// when Shown also shown centred as the program shows it, then hidden with its fade-out; freed.
THandles CreateAndFree(const std::string& Text, bool Shown) {
  auto Form = std::make_unique<TForm1>(nullptr);
  TReader::ReadRoot(Form.get(), Text);
  if (Shown) {
    // Read with Visible = True, the form is marked visible but not yet shown.
    Form->Hide();
    Form->Show();
  }
  THandles H;
  H.Window = Form->Handle();
  H.BufferDC = Form->seLayeredSplashForm1->GetBuffer()->DC();
  H.BufferBitmap = Form->seLayeredSplashForm1->GetBuffer()->Handle();
  EXPECT_EQ(IsWindowVisible(H.Window) != FALSE, Shown);
  Form.reset();
  return H;
}

TEST(ProgramFormResources, MadeAndFreedAgainAndAgainTheFormGivesBackEveryGdiAndUserObject) {
  TForm1::RegisterClasses();
  const std::string Text = TestFiles::ProgramDescription();
  ASSERT_FALSE(Text.empty()) << "the program's description was not built";
  const bool Wine = UnderWine();
  // Each show adds the fade-out's 15 layered pushes and takes a few tenths of a second under
  // emulation, so fewer rounds show the form; one leaked object a round shows after one round.
  struct TCase {
    const char* Name;
    bool Shown;
    int Rounds;
  };
  const TCase Cases[] = {{"read and freed", false, 1000}, {"read, shown, faded out and freed", true, 100}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The first window of a thread brings objects that stay with the thread (the system's cached
    // DCs and the like), so counting starts after one whole round.
    CreateAndFree(Text, C.Shown);
    const TGuiCounts Before = GuiResources();
    const size_t WindowsBefore = ThreadWindows();
    const size_t WineGdiBefore = Wine ? WineLiveGdiObjects() : 0;

    for (int I = 0; I < C.Rounds; ++I) {
      const THandles H = CreateAndFree(Text, C.Shown);
      ASSERT_NE(H.Window, nullptr);
      ASSERT_NE(H.BufferDC, nullptr);
      ASSERT_NE(H.BufferBitmap, nullptr);
      // Asked before the next round, which could be handed the same handle values again.
      ASSERT_FALSE(IsWindow(H.Window)) << "round " << I;
      ASSERT_EQ(GetObjectType(H.BufferDC), 0u) << "round " << I;
      ASSERT_EQ(GetObjectType(H.BufferBitmap), 0u) << "round " << I;
    }

    const TGuiCounts After = GuiResources();
    EXPECT_EQ(After.Gdi, Before.Gdi) << "GDI objects";
    EXPECT_EQ(After.User, Before.User) << "USER objects";
    EXPECT_EQ(ThreadWindows(), WindowsBefore);
    if (Wine) {
      EXPECT_EQ(WineLiveGdiObjects(), WineGdiBefore) << "GDI objects in Wine's handle table";
    }
  }
}

// Shows that the counts above see a leak at all: objects made here and not yet freed count.
TEST(ProgramFormResources, ObjectsHeldAreCounted) {
  const bool Wine = UnderWine();
  const TGuiCounts Before = GuiResources();
  const size_t WineGdiBefore = Wine ? WineLiveGdiObjects() : 0;
  std::vector<HDC> DCs;
  std::vector<HGDIOBJ> Objects;
  for (int I = 0; I < 3; ++I) {
    DCs.push_back(CreateCompatibleDC(nullptr));
    Objects.push_back(CreateCompatibleBitmap(DCs.back(), 8, 8));
    Objects.push_back(CreateSolidBrush(RGB(I, 0, 0)));
  }
  const TGuiCounts Held = GuiResources();
  std::printf("GetGuiResources(GR_GDIOBJECTS): %lu, then %lu with 9 objects more\n",
              static_cast<unsigned long>(Before.Gdi), static_cast<unsigned long>(Held.Gdi));
  if (Wine) {
    EXPECT_EQ(WineLiveGdiObjects(), WineGdiBefore + 9);
  } else {
    EXPECT_GE(Held.Gdi, Before.Gdi + 9);
  }
  for (HDC DC : DCs)
    DeleteDC(DC);
  for (HGDIOBJ O : Objects)
    DeleteObject(O);
  if (Wine) {
    EXPECT_EQ(WineLiveGdiObjects(), WineGdiBefore);
  }

  const size_t WindowsBefore = ThreadWindows();
  HWND Window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  const TGuiCounts WithWindow = GuiResources();
  std::printf("GetGuiResources(GR_USEROBJECTS): %lu, then %lu with a window more\n",
              static_cast<unsigned long>(Before.User), static_cast<unsigned long>(WithWindow.User));
  if (!Wine) {
    EXPECT_GE(WithWindow.User, Before.User + 1);
  }
  // Wine gives each top-level window an input context window of its own.
  EXPECT_GE(ThreadWindows(), WindowsBefore + 1);
  DestroyWindow(Window);
  EXPECT_EQ(ThreadWindows(), WindowsBefore);
}

} // namespace
