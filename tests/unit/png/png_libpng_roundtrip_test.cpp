// Our writer checked by libpng (and pngcheck where it is installed), and chunks kept from
// libpng's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "libpng_oracle.h"
#include "png_test_util.h"

namespace {

TEST(LibpngRoundTrip, LibpngReadsOurFilesAsOurPixels) {
  uint32_t Seed = 100;
  for (TFormatId F : AllColourFormats)
    for (int Interlace : {0, 1})
      for (auto [W, H] : {std::pair{1, 1}, {5, 3}, {17, 9}, {64, 20}}) {
        SCOPED_TRACE("ct " + std::to_string(F.ColorType) + " bd " + std::to_string(F.BitDepth) +
                     " interlace " + std::to_string(Interlace) + " " + std::to_string(W) + "x" +
                     std::to_string(H));
        TPngImage Png;
        FillRandom(Png, F, W, H, Interlace, Seed++);
        std::vector<uint8_t> File = SaveBytes(Png);
        TRgbaImage Libpng = LibpngReadRgba(File);
        ASSERT_EQ(FirstDifference(OurRgba(Png), Libpng.Pixels, W), "");
      }
}

// A libpng file's sRGB chunk is kept through our load and save, where libpng finds it again.
TEST(LibpngRoundTrip, SrgbSurvivesOurSave) {
  TRawPng Raw;
  Raw.Width = 2;
  Raw.Height = 1;
  Raw.Rows = {{1, 2, 3, 4, 5, 6}};
  Raw.SrgbIntent = 2;
  TPngImage Png;
  LoadBytes(Png, LibpngWrite(Raw));
  ASSERT_EQ(Png.KeptChunks().size(), 1u);
  EXPECT_EQ(Png.KeptChunks()[0].Name, "sRGB");
  TRgbaImage Back = LibpngReadRgba(SaveBytes(Png));
  EXPECT_EQ(Back.SrgbIntent, 2);
  EXPECT_EQ(Back.Pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

// The low bytes of 16-bit samples and alphas, invisible in 8-bit output, survive our save.
TEST(LibpngRoundTrip, SixteenBitSamplesSurviveOurSaveWhole) {
  TRawPng Raw;
  Raw.Width = 3;
  Raw.Height = 2;
  Raw.BitDepth = 16;
  Raw.ColorType = 6;
  TRng Rng(5);
  for (int Y = 0; Y < 2; ++Y) {
    std::vector<uint8_t> Row(24);
    for (auto& B : Row)
      B = uint8_t(Rng.Next());
    Raw.Rows.push_back(Row);
  }
  TPngImage Png, Back;
  LoadBytes(Png, LibpngWrite(Raw));
  LoadBytes(Back, SaveBytes(Png));
  for (int Y = 0; Y < 2; ++Y) {
    for (int X = 0; X < 3; ++X) {
      const uint8_t* Want = Raw.Rows[size_t(Y)].data() + X * 8;
      EXPECT_EQ(std::memcmp(Back.Scanline(Y) + X * 6, Want, 6), 0) << X << "," << Y;
      EXPECT_EQ(Back.AlphaScanline(Y)[X], Want[6]);
      EXPECT_EQ(Back.Pixels().AlphaLow.Data()[Y * 3 + X], Want[7]);
    }
  }
}

#ifdef PNGCHECK
TEST(LibpngRoundTrip, PngcheckAcceptsOurFiles) {
  auto Dir = std::filesystem::temp_directory_path() / ("png_pngcheck_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  uint32_t Seed = 900;
  for (TFormatId F : AllColourFormats)
    for (int Interlace : {0, 1}) {
      TPngImage Png;
      FillRandom(Png, F, 19, 11, Interlace, Seed++);
      Png.SetKeptChunk("sRGB", {0});
      Png.SetKeptChunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
      auto Path = Dir / ("ct" + std::to_string(F.ColorType) + "_bd" + std::to_string(F.BitDepth) + "_i" +
                         std::to_string(Interlace) + ".png");
      std::vector<uint8_t> File = SaveBytes(Png);
      std::ofstream(Path, std::ios::binary)
          .write(reinterpret_cast<const char*>(File.data()), std::streamsize(File.size()));
      std::string Command = std::string(PNGCHECK) + " -q " + Path.string() + " > /dev/null";
      EXPECT_EQ(std::system(Command.c_str()), 0) << Path;
    }
  std::filesystem::remove_all(Dir);
}
#endif

} // namespace
