// Linked-in resources: the table the app's build generates (defined here as the app would).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "backend.h"
#include "linked_resources.h"

namespace {
const unsigned char Picture[] = {0x89, 'P', 'N', 'G'};
const unsigned char Form[] = {'T', 'P', 'F', '0'};
} // namespace

extern "C" const TLinkedResource SplashLinkedResources[] = {
    {"SPLASH", Picture, sizeof Picture},
    {"TFORM1", Form, sizeof Form},
    {nullptr, nullptr, 0},
};

namespace {

TEST(FindProgramResource, FindsNamesWithoutRegardToCase) {
  for (const char* Name : {"SPLASH", "splash", "Splash"}) {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    ASSERT_TRUE(Platform::FindProgramResource(Name, &Data, &Size)) << Name;
    EXPECT_EQ(Data, Picture);
    EXPECT_EQ(Size, 4u);
  }
}

TEST(FindProgramResource, UnknownNamesAreNotFound) {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  EXPECT_FALSE(Platform::FindProgramResource("TFORM2", &Data, &Size));
  EXPECT_FALSE(Platform::FindProgramResource("", &Data, &Size));
  EXPECT_FALSE(Platform::FindProgramResource("SPLASHX", &Data, &Size));
}

} // namespace
