// Our writer read back by our reader, and how loading treats the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "png_test_util.h"

namespace {

// Compares everything a save must keep: header, planes byte for byte, palette, alphas, key.
void ExpectSamePicture(const TPngImage& A, const TPngImage& B) {
  const TPngPixels &P = A.Pixels(), &Q = B.Pixels();
  ASSERT_EQ(P.Header.Width, Q.Header.Width);
  ASSERT_EQ(P.Header.Height, Q.Header.Height);
  EXPECT_EQ(P.Header.ColorType, Q.Header.ColorType);
  EXPECT_EQ(P.Header.BitDepth, Q.Header.BitDepth);
  EXPECT_EQ(P.Header.InterlaceMethod, Q.Header.InterlaceMethod);
  ASSERT_EQ(P.Color.Size(), Q.Color.Size());
  EXPECT_EQ(std::memcmp(P.Color.Data(), Q.Color.Data(), P.Color.Size()), 0) << "colour plane";
  ASSERT_EQ(P.Alpha.Size(), Q.Alpha.Size());
  if (P.Alpha.Size()) {
    EXPECT_EQ(std::memcmp(P.Alpha.Data(), Q.Alpha.Data(), P.Alpha.Size()), 0) << "alpha plane";
  }
  ASSERT_EQ(P.AlphaLow.Size(), Q.AlphaLow.Size());
  if (P.AlphaLow.Size()) {
    EXPECT_EQ(std::memcmp(P.AlphaLow.Data(), Q.AlphaLow.Data(), P.AlphaLow.Size()), 0) << "low alpha bytes";
  }
  EXPECT_EQ(P.PaletteCount, Q.PaletteCount);
  EXPECT_EQ(std::memcmp(P.Palette, Q.Palette, sizeof(P.Palette)), 0) << "palette";
  EXPECT_EQ(std::memcmp(P.PaletteAlpha, Q.PaletteAlpha, sizeof(P.PaletteAlpha)), 0) << "palette alphas";
  EXPECT_EQ(P.HasKey, Q.HasKey);
  EXPECT_EQ(std::memcmp(P.Key, Q.Key, sizeof(P.Key)), 0) << "tRNS key";
}

TEST(RoundTrip, OurWriterThenOurReaderKeepsEveryFormat) {
  uint32_t Seed = 7;
  for (TFormatId F : AllColourFormats)
    for (int Interlace : {0, 1})
      for (auto [W, H] : {std::pair{1, 1}, {7, 5}, {13, 9}, {40, 33}}) {
        SCOPED_TRACE("ct " + std::to_string(F.ColorType) + " bd " + std::to_string(F.BitDepth) +
                     " interlace " + std::to_string(Interlace) + " " + std::to_string(W) + "x" +
                     std::to_string(H));
        TPngImage Png, Back;
        FillRandom(Png, F, W, H, Interlace, Seed++);
        LoadBytes(Back, SaveBytes(Png));
        ExpectSamePicture(Png, Back);
      }
}

TEST(RoundTrip, KeptChunksAreWrittenAgain) {
  TPngImage Png, Back;
  Png.CreateBlank(COLOR_RGB, 8, 2, 2);
  Png.SetKeptChunk("sRGB", {1});
  Png.SetKeptChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'});
  EXPECT_EQ(PngErrorOf([&] { Png.SetKeptChunk("bKGD", {0, 0, 0, 0, 0, 0}); }), "NotKeptChunk");
  LoadBytes(Back, SaveBytes(Png));
  ASSERT_EQ(Back.KeptChunks().size(), 2u);
  EXPECT_EQ(Back.KeptChunks()[0].Name, "sRGB");
  EXPECT_EQ(Back.KeptChunks()[0].Data, std::vector<uint8_t>{1});
  EXPECT_EQ(Back.KeptChunks()[1].Name, "tEXt");
}

// Loading starts at the stream's position and stops right after IEND.
TEST(LoadFromStream, ReadsFromThePositionAndStopsAfterIend) {
  TPngImage Png;
  Png.CreateBlank(COLOR_GRAYSCALE, 8, 3, 3);
  Png.SetPixel(2, 2, 0x777777);
  std::vector<uint8_t> File = SaveBytes(Png);
  TMemoryStream S;
  S.WriteBuffer("junk", 4);
  S.WriteBuffer(File.data(), int64_t(File.size()));
  S.WriteBuffer("tail", 4);
  S.SetPosition(4);
  TPngImage Back;
  Back.LoadFromStream(&S);
  EXPECT_EQ(Back.GetPixel(2, 2), 0x777777u);
  EXPECT_EQ(S.Position(), int64_t(4 + File.size()));
}

// A stream that is not a memory stream, so the reader takes its copying path.
class TChunkyStream : public TStream {
public:
  explicit TChunkyStream(std::vector<uint8_t> Data) : FData(std::move(Data)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t N = std::min<int64_t>({Count, int64_t(FData.size()) - FPos, 5});
    std::memcpy(Buffer, FData.data() + FPos, size_t(N));
    FPos += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    FPos = Origin == soBeginning ? Offset
           : Origin == soCurrent ? FPos + Offset
                                 : int64_t(FData.size()) + Offset;
    return FPos;
  }

private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

TEST(LoadFromStream, OtherStreamsAreReadWhole) {
  TPngImage Png;
  FillRandom(Png, {6, 8}, 9, 4, 0, 3);
  std::vector<uint8_t> File = SaveBytes(Png);
  File.push_back(0xEE);
  TChunkyStream S(File);
  TPngImage Back;
  Back.LoadFromStream(&S);
  ExpectSamePicture(Png, Back);
  EXPECT_EQ(S.Position(), int64_t(File.size() - 1));
}

} // namespace
