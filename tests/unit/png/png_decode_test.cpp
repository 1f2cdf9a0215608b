// Unfiltering (vector code for some pixel sizes) against filtering (plain code), and the decoder's
// own checksum: Adler32 against zlib's, and the stream's checksum found wherever the IDAT chunks
// happen to cut it; a bad chunk in the IDAT run refused where reading reaches it; memory fresh
// from the system told from memory in use (whether a picture's spare room is given back).
#include <gtest/gtest.h>

#include <zlib.h>
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "pngdecode.h"
#include "pngfilter.h"
#include "png_test_util.h"
#include "sysutils.h"

namespace {

TEST(Unfilter, UndoesEachFilterForEveryPixelSizeAndRowLength) {
  TRng Rng(3);
  for (int Bpp : {1, 2, 3, 4, 6, 8})
    for (size_t Pixels : {1, 2, 5, 6, 7, 11, 16, 33})
      for (int Type = png::FilterNone; Type <= png::FilterPaeth; ++Type)
        for (bool FirstRow : {true, false}) {
          SCOPED_TRACE("bpp " + std::to_string(Bpp) + " pixels " + std::to_string(Pixels) + " filter " +
                       std::to_string(Type) + (FirstRow ? " first row" : ""));
          size_t Len = Pixels * size_t(Bpp);
          std::vector<uint8_t> Prev(Len, 0), Row(Len), Filtered(Len);
          // Random bytes, and runs of extremes where sums and differences wrap.
          for (size_t I = 0; I < Len; ++I) {
            Row[I] = I % 7 < 2 ? uint8_t(255 * (I % 2)) : uint8_t(Rng.Next());
            if (!FirstRow)
              Prev[I] = I % 5 < 2 ? uint8_t(255 * (I % 3 != 0)) : uint8_t(Rng.Next());
          }
          png::FilterRow(Type, Row.data(), Prev.data(), Filtered.data(), Len, Bpp);
          ASSERT_TRUE(png::Unfilter(Type, Filtered.data(), Prev.data(), Len, Bpp));
          EXPECT_EQ(Filtered, Row);
        }
}

TEST(Adler32, MatchesZlibForEveryLengthAroundTheBlockAndRunSizes) {
  // Lengths around 16-byte blocks and the 5552-byte runs after which the sums are reduced;
  // all-0xFF bytes give the largest sums, so any overflow shows there.
  // Room for the longest length from the latest start.
  std::vector<uint8_t> Random(3 * 5552 + 100 + 8), Ones(Random.size(), 0xFF);
  TRng Rng(7);
  for (uint8_t& B : Random)
    B = uint8_t(Rng.Next());
  const size_t Lengths[] = {0,   1,    2,    15,   16,   17,   31,    32,    33,
                            255, 5551, 5552, 5553, 5567, 5568, 11104, 11120, 16756};
  for (const std::vector<uint8_t>* Data : {&Random, &Ones})
    for (size_t Start : {0, 1, 7})
      for (size_t Len : Lengths)
        for (uint32_t Seed : {1u, 0xFFF0FFF0u, 0x12345678u}) {
          SCOPED_TRACE("start " + std::to_string(Start) + " length " + std::to_string(Len) + " seed " +
                       std::to_string(Seed));
          const uint8_t* P = Data->data() + Start;
          uint32_t Want = static_cast<uint32_t>(adler32(Seed, P, static_cast<uInt>(Len)));
          EXPECT_EQ(png::Adler32(Seed, P, Len), Want);
        }
}

struct TChunkBytes {
  std::string Type;
  std::vector<uint8_t> Data;
};

std::vector<TChunkBytes> SplitChunks(const std::vector<uint8_t>& File) {
  std::vector<TChunkBytes> Out;
  for (size_t Pos = 8; Pos + 12 <= File.size();) {
    size_t Len =
        size_t(File[Pos]) << 24 | size_t(File[Pos + 1]) << 16 | size_t(File[Pos + 2]) << 8 | File[Pos + 3];
    Out.push_back({std::string(File.begin() + long(Pos) + 4, File.begin() + long(Pos) + 8),
                   std::vector<uint8_t>(File.begin() + long(Pos) + 8, File.begin() + long(Pos + 8 + Len))});
    Pos += Len + 12;
  }
  return Out;
}

void AppendChunk(std::vector<uint8_t>& File, const std::string& Type, const uint8_t* Data, size_t Len) {
  std::vector<uint8_t> Body(Type.begin(), Type.end());
  Body.insert(Body.end(), Data, Data + Len);
  uint32_t Crc = static_cast<uint32_t>(crc32(0, Body.data(), static_cast<uInt>(Body.size())));
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    File.push_back(uint8_t(Len >> Shift));
  File.insert(File.end(), Body.begin(), Body.end());
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    File.push_back(uint8_t(Crc >> Shift));
}

// The picture's file with its compressed data cut into IDAT chunks of the given lengths (the rest
// in a last chunk), and Junk after the stream in that last chunk.
std::vector<uint8_t> Rechunk(const std::vector<uint8_t>& File, const std::vector<uint8_t>& Stream,
                             const std::vector<size_t>& Cuts, const std::vector<uint8_t>& Junk = {}) {
  std::vector<uint8_t> Out(File.begin(), File.begin() + 8);
  std::vector<uint8_t> Data = Stream;
  Data.insert(Data.end(), Junk.begin(), Junk.end());
  bool Written = false;
  for (const TChunkBytes& C : SplitChunks(File)) {
    if (C.Type != "IDAT") {
      AppendChunk(Out, C.Type, C.Data.data(), C.Data.size());
      continue;
    }
    if (Written)
      continue;
    Written = true;
    size_t Pos = 0;
    for (size_t Cut : Cuts) {
      AppendChunk(Out, "IDAT", Data.data() + Pos, Cut);
      Pos += Cut;
    }
    AppendChunk(Out, "IDAT", Data.data() + Pos, Data.size() - Pos);
  }
  return Out;
}

TEST(DecodeChecksum, IsFoundWhereverTheChunksCutItAndAWrongOneIsRefused) {
  TPngImage Source;
  FillRandom(Source, {6, 8}, 21, 5, 0, 11);
  const std::vector<uint8_t> File = SaveBytes(Source);
  std::vector<uint8_t> Stream;
  for (const TChunkBytes& C : SplitChunks(File))
    if (C.Type == "IDAT")
      Stream.insert(Stream.end(), C.Data.begin(), C.Data.end());
  const size_t N = Stream.size();
  ASSERT_GT(N, 10u);

  struct TLayout {
    const char* Name;
    std::vector<size_t> Cuts;
    std::vector<uint8_t> Junk;
  };
  std::vector<TLayout> Layouts = {{"one chunk", {}, {}},
                                  {"junk after the stream, same chunk", {}, {9, 9, 9}}};
  // The last chunk starts at each byte of the checksum and just before and after it.
  for (size_t Tail = 0; Tail <= 5; ++Tail)
    Layouts.push_back({"last chunk holds the final bytes", {N - Tail}, {}});
  // A checksum spread over chunks of one byte, with empty chunks between them.
  Layouts.push_back({"one-byte chunks", {N - 5, 1, 1, 1, 1}, {}});
  Layouts.push_back({"empty chunks inside the checksum", {N - 3, 0, 1, 0, 1, 0}, {}});
  Layouts.push_back({"split checksum then junk", {N - 2}, {1, 2}});

  for (const TLayout& L : Layouts) {
    SCOPED_TRACE(L.Name + (L.Cuts.empty() ? std::string() : " from " + std::to_string(L.Cuts[0])));
    TPngImage Png;
    LoadBytes(Png, Rechunk(File, Stream, L.Cuts, L.Junk));
    EXPECT_EQ(OurRgba(Png), OurRgba(Source));
    for (size_t Byte = N - 4; Byte < N; ++Byte) {
      std::vector<uint8_t> Bad = Stream;
      Bad[Byte] ^= 0x10;
      TPngImage Broken;
      EXPECT_EQ(PngErrorOf([&] { LoadBytes(Broken, Rechunk(File, Bad, L.Cuts, L.Junk)); }), "CorruptData")
          << "checksum byte " << Byte;
    }
  }
}

// The IDAT run is read ahead of decoding, but a chunk with a wrong CRC is still refused only where
// reading reaches it: after a fault of the stream in the chunks before it, which is what is named.
TEST(DecodeChecksum, ABadChunkInTheRunIsRefusedOnlyWhereReadingReachesIt) {
  TPngImage Source;
  FillRandom(Source, {2, 8}, 40, 30, 0, 5);
  const std::vector<uint8_t> File = SaveBytes(Source);
  std::vector<uint8_t> Stream;
  for (const TChunkBytes& C : SplitChunks(File))
    if (C.Type == "IDAT")
      Stream.insert(Stream.end(), C.Data.begin(), C.Data.end());
  const size_t N = Stream.size();
  ASSERT_GT(N, 100u);
  // Deflate's first block header: the block type bits set to the reserved type 3.
  std::vector<uint8_t> BadBlock = Stream;
  BadBlock[2] |= 0x06;

  struct TCase {
    const char* Name;
    const std::vector<uint8_t>& Data;
    size_t Cut; // the second IDAT chunk, whose CRC is wrong, starts here
    const char* Error;
  };
  const TCase Cases[] = {
      {"the stream ends in the first chunk", Stream, N, "Crc"},
      {"the stream goes on in the bad chunk", Stream, N / 2, "Crc"},
      {"the stream is corrupt before the bad chunk", BadBlock, N / 2, "CorruptData"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<uint8_t> Bad = Rechunk(File, C.Data, {C.Cut});
    // The second IDAT chunk's CRC, its last four bytes.
    size_t Pos = 8, Seen = 0;
    for (;;) {
      size_t Len =
          size_t(Bad[Pos]) << 24 | size_t(Bad[Pos + 1]) << 16 | size_t(Bad[Pos + 2]) << 8 | Bad[Pos + 3];
      if (std::string(Bad.begin() + long(Pos) + 4, Bad.begin() + long(Pos) + 8) == "IDAT" && ++Seen == 2) {
        Bad[Pos + 8 + Len] ^= 0x01;
        break;
      }
      Pos += Len + 12;
    }
    TPngImage Png;
    EXPECT_EQ(PngErrorOf([&] { LoadBytes(Png, Bad); }), C.Error);
    EXPECT_TRUE(Png.Empty());
  }
}

#ifndef _WIN32
TEST(FirstPageResident, TellsMemoryInUseFromMemoryFreshFromTheSystem) {
  const size_t Page = static_cast<size_t>(sysconf(_SC_PAGESIZE)), Bytes = 4 * Page;
  void* M = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(M, MAP_FAILED);
  auto* P = static_cast<uint8_t*>(M);
  EXPECT_FALSE(FirstPageResident(P, Bytes));
  P[0] = 1;
  EXPECT_TRUE(FirstPageResident(P, Bytes));
  // From inside a page, the first whole page is the next one.
  EXPECT_FALSE(FirstPageResident(P + 1, Bytes - 1));
  DiscardPages(P, Bytes);
  EXPECT_FALSE(FirstPageResident(P, Bytes));
  EXPECT_FALSE(FirstPageResident(P, Page - 1)); // no whole page
  munmap(M, Bytes);
}
#endif

} // namespace
