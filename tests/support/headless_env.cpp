// Tests that need windows but no screen run the Linux backend on its presenter without an X server.
#include <gtest/gtest.h>

#include "x11_testing.h"

namespace {
struct THeadless : ::testing::Environment {
  void SetUp() override { X11Testing::UseHeadless(); }
};
const auto* const Registered = ::testing::AddGlobalTestEnvironment(new THeadless);
} // namespace
