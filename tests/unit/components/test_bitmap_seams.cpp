// The allocation failures the system can only be made to give through the backend's test seams.
#include <gtest/gtest.h>

#include "se_bitmap.h"
#include "x11_testing.h"

namespace {

TEST(PixelBuffer, EachAllocationFailureGivesItsMessageAndAnEmptyBuffer) {
  X11Testing::UseHeadless();
  const std::pair<X11Testing::TFailure, const char*> Cases[] = {
      {X11Testing::TFailure::CreateDIBSection, "Can't allocate the DIB handle"},
      {X11Testing::TFailure::CreateCompatibleDC, "Can't create compatible DC"},
      {X11Testing::TFailure::SelectObject, "Can't select an object into DC"},
  };
  for (const auto& [Failure, Message] : Cases) {
    TseBitmap B;
    B.SetSize(3, 3);
    X11Testing::FailNext(Failure);
    try {
      B.SetSize(30, 30);
      ADD_FAILURE() << "no error for " << Message;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), Message);
    }
    EXPECT_TRUE(B.Empty()) << Message;
    EXPECT_EQ(B.DC(), nullptr) << Message;
    EXPECT_EQ(B.Handle(), nullptr) << Message;
    EXPECT_EQ(B.Bits(), nullptr) << Message;
  }
}

} // namespace
