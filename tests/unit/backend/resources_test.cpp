// Linked-in resources: the table the app's build generates (defined here as the app would).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "classes.h"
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

TEST(PlatformFindResource, FindsNamesWithoutRegardToCase) {
  for (const char* Name : {"SPLASH", "splash", "Splash"}) {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    ASSERT_TRUE(PlatformFindResource(Name, &Data, &Size)) << Name;
    EXPECT_EQ(Data, Picture);
    EXPECT_EQ(Size, 4u);
  }
}

TEST(PlatformFindResource, UnknownNamesAreNotFound) {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  EXPECT_FALSE(PlatformFindResource("TFORM2", &Data, &Size));
  EXPECT_FALSE(PlatformFindResource("", &Data, &Size));
  EXPECT_FALSE(PlatformFindResource("SPLASHX", &Data, &Size));
}

} // namespace
