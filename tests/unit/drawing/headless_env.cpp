// The canvas draws into DIB sections of the X11 backend, which needs no X server when headless.
#include <gtest/gtest.h>

#include "x11_testing.h"

namespace {
struct THeadless : ::testing::Environment {
  void SetUp() override { X11Testing::UseHeadless(); }
};
const auto* const Registered = ::testing::AddGlobalTestEnvironment(new THeadless);
} // namespace
