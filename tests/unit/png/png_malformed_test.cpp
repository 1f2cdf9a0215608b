// Every file in tests/data/png/malformed must fail to load with the error code expected.txt gives
// it, and leave the picture empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <zlib.h>

#include "png_test_util.h"
#include "test_files.h"

namespace {

const std::string MalformedDir = std::string(PNG_TEST_DATA) + "/malformed";

using TCase = TestFiles::TExpectedCase;

std::vector<TCase> ReadTable() {
  return TestFiles::ReadExpectedCases(MalformedDir);
}

// A valid picture to start from, so a failed load visibly drops what was there.
std::vector<uint8_t> GoodFile() {
  TPngImage Png;
  Png.CreateBlank(COLOR_RGB, 8, 3, 2);
  return SaveBytes(Png);
}

TEST(Malformed, EachFileFailsWithItsOwnCodeAndLeavesThePictureEmpty) {
  std::vector<TCase> Cases = ReadTable();
  ASSERT_GT(Cases.size(), 40u) << "expected.txt not found or cut short in " << MalformedDir;
  const std::vector<uint8_t> Good = GoodFile();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    std::vector<uint8_t> Bytes = ReadFileBytes(MalformedDir + "/" + C.File);
    TPngImage Png;
    LoadBytes(Png, Good);
    ASSERT_FALSE(Png.Empty());
    EXPECT_EQ(PngErrorOf([&] { LoadBytes(Png, Bytes); }), C.Expected);
    EXPECT_TRUE(Png.Empty());
    EXPECT_EQ(Png.Width(), 0);
    EXPECT_THROW(Png.Header(), EPngMissingHeader);
  }
}

// A file added to the folder without a line in the table would silently go untested.
TEST(Malformed, EveryFileInTheFolderIsInTheTable) {
  std::set<std::string> Listed;
  for (const TCase& C : ReadTable())
    Listed.insert(C.File);
  for (const auto& Entry : std::filesystem::directory_iterator(MalformedDir)) {
    if (Entry.path().extension() == ".png") {
      EXPECT_TRUE(Listed.count(Entry.path().filename().string())) << Entry.path();
    }
  }
}

// Cut a valid file at every length: each prefix must fail cleanly (never crash or read past the
// end): with the end-of-data error, or, when the cut falls between chunks, the missing-chunk one.
TEST(Malformed, EveryPrefixOfAValidFileFailsWithUnexpectedEnd) {
  TPngImage Source;
  Source.CreateBlank(COLOR_PALETTE, 4, 9, 5);
  Source.SetPaletteAlpha(1, 0);
  Source.SetKeptChunk("tEXt", {'k', 0, 'v'});
  Source.SetPixel(3, 2, Source.PaletteColor(7));
  const std::vector<uint8_t> File = SaveBytes(Source);
  for (size_t Len = 0; Len < File.size(); ++Len) {
    SCOPED_TRACE(Len);
    TPngImage Png;
    std::vector<uint8_t> Cut(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(Len));
    const std::string Code = PngErrorOf([&] { LoadBytes(Png, Cut); });
    if (Len == 0)
      EXPECT_EQ(Code, "InvalidSignature");
    else
      EXPECT_TRUE(Code == "UnexpectedEnd" || Code == "MissingImageData" || Code == "MissingEnd") << Code;
    EXPECT_TRUE(Png.Empty());
  }
}

TEST(Malformed, ThePixelLimitRefusesBeforeDecoding) {
  TPngImage Source;
  Source.CreateBlank(COLOR_RGBALPHA, 8, 64, 32); // 64*32*3 colour + 64*32 alpha = 8192 bytes
  const std::vector<uint8_t> File = SaveBytes(Source);
  TPngImage Png;
  Png.SetMaxPixelBytes(8191);
  try {
    LoadBytes(Png, File);
    FAIL() << "loaded past the limit";
  } catch (const EPngTooLarge& E) {
    EXPECT_EQ(E.Code(), TPngError::TooLarge);
    EXPECT_NE(E.Message().find("64x32 needs 8192 bytes"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("limit of 8191 bytes"), std::string::npos) << E.Message();
  }
  EXPECT_TRUE(Png.Empty());
  Png.SetMaxPixelBytes(8192);
  LoadBytes(Png, File);
  EXPECT_EQ(Png.Width(), 64);
}

// Bytes the IDAT run carries after the end of the zlib stream are tolerated, as libpng does.
TEST(Malformed, CompressedBytesAfterTheStreamEndAreIgnored) {
  TPngImage Source;
  Source.CreateBlank(COLOR_GRAYSCALE, 8, 4, 4);
  Source.SetPixel(1, 1, 0x808080);
  std::vector<uint8_t> File = SaveBytes(Source);
  // Append an extra IDAT holding junk right before IEND (the last 12 bytes).
  std::vector<uint8_t> Extra = {0, 0, 0, 3, 'I', 'D', 'A', 'T', 1, 2, 3, 0, 0, 0, 0};
  uint32_t Crc = static_cast<uint32_t>(crc32(0, Extra.data() + 4, 7));
  for (int K = 0; K < 4; ++K)
    Extra[size_t(11 + K)] = uint8_t(Crc >> (24 - 8 * K));
  File.insert(File.end() - 12, Extra.begin(), Extra.end());
  TPngImage Png;
  LoadBytes(Png, File);
  EXPECT_EQ(Png.GetPixel(1, 1), 0x808080u);
}

} // namespace
