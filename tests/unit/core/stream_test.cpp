// Memory, read-only memory and resource streams.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "classes.h"
#include "core_test_classes.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr int64_t MaxPos = std::numeric_limits<int64_t>::max();

class MemoryStreamTest : public ::testing::Test {
protected:
  // Leaves the stream with five bytes and its position at 5, behind the last one. A test that
  // wants to read has to move the position first.
  void SetUp() override {
    const uint8_t Bytes[] = {10, 20, 30, 40, 50};
    S.WriteBuffer(Bytes, sizeof Bytes);
  }
  TMemoryStream S;
};

TEST_F(MemoryStreamTest, WriteThenReadBack) {
  EXPECT_EQ(S.Size(), 5);
  EXPECT_EQ(S.Position(), 5);
  S.SetPosition(1);
  uint8_t Buf[3] = {};
  S.ReadBuffer(Buf, 3);
  EXPECT_THAT(Buf, ElementsAre(20, 30, 40));
  EXPECT_EQ(S.Position(), 4);
}

TEST_F(MemoryStreamTest, ReadBufferPastTheEndRaises) {
  // Two bytes are left from position 3, so asking for three raises. ReadBuffer delivers all or
  // raises, and a negative count is refused too.
  S.SetPosition(3);
  uint8_t Buf[8] = {};
  EXPECT_THROW(S.ReadBuffer(Buf, 3), EReadError);
  S.SetPosition(5);
  EXPECT_THROW(S.ReadBuffer(Buf, 1), EReadError);
  EXPECT_THROW(S.ReadBuffer(Buf, -1), EReadError);
  // Set again because the calls above moved the position.
  S.SetPosition(3);
  EXPECT_EQ(S.Read(Buf, 8), 2) << "a plain Read returns what there is";
  EXPECT_EQ(S.Read(Buf, 8), 0);
}

TEST_F(MemoryStreamTest, SeekFromEachOrigin) {
  // Each call starts from where the previous one ended: 2, then 3, then 2, then 5 - 5 = 0, then 5.
  EXPECT_EQ(S.Seek(2, soBeginning), 2);
  EXPECT_EQ(S.Seek(1, soCurrent), 3);
  EXPECT_EQ(S.Seek(-1, soCurrent), 2);
  EXPECT_EQ(S.Seek(-5, soEnd), 0);
  EXPECT_EQ(S.Seek(0, soEnd), 5);
}

TEST_F(MemoryStreamTest, SeekBeforeTheStartOrBeyondTheRangeRaisesAndKeepsThePosition) {
  // From 2, a step of -3 would end at -1, as would -6 from the end at 5. MaxPos from 2 would
  // overflow int64_t, so the sum has to be checked before it is formed.
  S.SetPosition(2);
  EXPECT_THROW(S.Seek(-1, soBeginning), EStreamError);
  EXPECT_THROW(S.Seek(-3, soCurrent), EStreamError);
  EXPECT_THROW(S.Seek(-6, soEnd), EStreamError);
  EXPECT_THROW(S.Seek(MaxPos, soCurrent), EStreamError);
  EXPECT_EQ(S.Position(), 2);
}

TEST_F(MemoryStreamTest, BeyondTheEndReadsNothingAndWritingFillsTheGap) {
  // A position behind the end is allowed and leaves the size alone. The write at 8 then makes the
  // stream 9 bytes long, with zeros at 5, 6 and 7.
  EXPECT_EQ(S.Seek(8, soBeginning), 8);
  uint8_t B = 0;
  EXPECT_EQ(S.Read(&B, 1), 0);
  B = 99;
  S.WriteBuffer(&B, 1);
  EXPECT_THAT(S.Bytes(), ElementsAre(10, 20, 30, 40, 50, 0, 0, 0, 99));
}

// The stream must refuse a write or a size it cannot hold rather than overflow the position
// arithmetic (and, where size_t is 32 bits, silently wrap to a small size). Only sizes refused
// before any allocation is tried are used, so the test also runs under valgrind.
TEST_F(MemoryStreamTest, SizesBeyondWhatMemoryCanHoldRaiseAStreamError) {
  uint8_t B = 1;
  S.Seek(MaxPos, soBeginning);
  EXPECT_THROW(S.Write(&B, 1), EStreamError);
  // MaxPos - 2 plus 3 bytes is again one beyond the range, this time reached by the length of the
  // write.
  S.Seek(MaxPos - 2, soBeginning);
  EXPECT_THROW(S.Write(&B, 3), EStreamError);
  // Where size_t has 32 bits, MaxPos passes the int64_t check but not the conversion: 2^32 would
  // become 0 and 2^32 + 1 would become 1.
  if constexpr (sizeof(size_t) < sizeof(int64_t)) {
    S.Seek(MaxPos - 1, soBeginning);
    EXPECT_THROW(S.Write(&B, 1), EStreamError);
    S.Seek(int64_t{1} << 32, soBeginning);
    EXPECT_THROW(S.Write(&B, 1), EStreamError);
    EXPECT_THROW(S.SetSize(MaxPos), EStreamError);
    EXPECT_THROW(S.SetSize((int64_t{1} << 32) + 1), EStreamError);
  }
  // Seeking alone adds no bytes, and a refused write or size must leave the old contents as they
  // were.
  EXPECT_EQ(S.Bytes().size(), 5u);
}

TEST_F(MemoryStreamTest, SetSizeCutsThePosition) {
  EXPECT_THROW(S.SetSize(-1), EStreamError);
  // The position was 5 after SetUp and may not stay behind the new end.
  S.SetSize(2);
  EXPECT_EQ(S.Position(), 2);
  EXPECT_THAT(S.Bytes(), ElementsAre(10, 20));
  // The bytes cut off do not return: growing again gives zeros, not 30 and 40.
  S.SetSize(4);
  EXPECT_THAT(S.Bytes(), ElementsAre(10, 20, 0, 0));
}

TEST_F(MemoryStreamTest, CopyFrom) {
  TMemoryStream Dest;
  // The source stands at its end, so copying all five bytes shows that 0 rewinds it first. Any
  // other count starts at the current position, as the copy from 3 shows.
  EXPECT_EQ(Dest.CopyFrom(&S, 0), 5) << "0 copies the whole source from its start";
  EXPECT_THAT(Dest.Bytes(), ElementsAre(10, 20, 30, 40, 50));
  S.SetPosition(3);
  TMemoryStream Tail;
  EXPECT_EQ(Tail.CopyFrom(&S, 2), 2);
  EXPECT_THAT(Tail.Bytes(), ElementsAre(40, 50));
  S.SetPosition(4);
  // Only one byte is left at position 4, and a short source raises instead of copying less.
  EXPECT_THROW(Tail.CopyFrom(&S, 2), EReadError);
}

TEST(CustomMemoryStreamTest, ReadsBorrowedBytesAndRefusesWrites) {
  static const uint8_t Bytes[] = {1, 2, 3};
  TCustomMemoryStream S(Bytes, sizeof Bytes);
  EXPECT_EQ(S.Size(), 3);
  // The same address shows that nothing was copied, so the bytes have to outlive the stream.
  EXPECT_EQ(S.Memory(), Bytes);
  uint8_t Buf[3] = {};
  S.Seek(-2, soEnd);
  S.ReadBuffer(Buf, 2);
  EXPECT_THAT(Buf, ElementsAre(2, 3, 0));
  EXPECT_THROW(S.ReadBuffer(Buf, 1), EReadError);
  EXPECT_THROW(S.Seek(-4, soEnd), EStreamError);
  EXPECT_THROW(S.WriteBuffer(Buf, 1), EStreamError);
}

TEST(ResourceStreamTest, FindsNothingBeforeAFinderIsSet) {
  // Another test in the same program may have set a finder already, so this one clears it rather
  // than rely on running first.
  SetResourceFinder(nullptr);
  EXPECT_THROW(TResourceStream("BLOB"), EResNotFound);
}

TEST(ResourceStreamTest, FindsAResourceByNameAndRaisesForAnUnknownOne) {
  SetResourceFinder(coretest::FindTestResource);
  // Asks in lower case, while the test above uses "BLOB": the test finder ignores case.
  TResourceStream S("blob");
  std::vector<uint8_t> Got(static_cast<size_t>(S.Size()));
  S.ReadBuffer(Got.data(), S.Size());
  EXPECT_THAT(Got, ElementsAre(1, 2, 3, 4, 5));
  try {
    TResourceStream Missing("NOSUCHRES");
    ADD_FAILURE() << "no error";
  } catch (const EResNotFound& E) {
    EXPECT_THAT(E.Message(), HasSubstr("NOSUCHRES"));
  }
}

} // namespace
