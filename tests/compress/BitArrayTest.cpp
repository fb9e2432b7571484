/*
 * Checks BitArray's storage, shifts, reversals, bit writing and bit reading against hand-worked
 * bytes and bit-by-bit models. Owned arrays round their bit count up to whole 32-bit words and
 * operate on every bit of those words, while attached arrays work in place on a caller's buffer.
 * Fill seeds an array's raw bytes and BitAt reads bit k counting from the most significant bit of
 * byte 0, the order every expectation here uses.
 */
#include "compress/BitArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace panomix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so a later change to the array cannot alter a value already taken for
// comparison.
Bytes BytesOf(const BitArray& array) {
  return Bytes(array.Bytes().begin(), array.Bytes().end());
}

// An owned array of bitCount bits whose buffer starts with `bytes`.
void Fill(BitArray& array, const Bytes& bytes) {
  // Writes through the read-only view of the array's own buffer; the assertion requires the buffer
  // to be at least as long as `bytes`, and later bytes keep what the constructor gave them.
  std::span<const std::uint8_t> view = array.Bytes();
  ASSERT_GE(view.size(), bytes.size());
  std::copy(bytes.begin(), bytes.end(), const_cast<std::uint8_t*>(view.data()));
}

// Bit k is bit 7 - k % 8 of byte k / 8, so k = 9 selects the 0x40 bit of byte 1.
bool BitAt(const Bytes& bytes, std::size_t k) {
  return (bytes[k / 8] >> (7 - k % 8)) & 1;
}

// Forty bits round up to two words, so all eight bytes are 0xFF, the 24 bits past BitCount
// included, and Invert clears all of them.
TEST(BitArrayTest, OwningConstructorFillsWholeWords) {
  BitArray ones(40, true);
  EXPECT_EQ(ones.BitCount(), 40);
  EXPECT_FALSE(ones.IsBorrowed());
  EXPECT_EQ(BytesOf(ones), Bytes(8, 0xFF));
  ones.Invert();
  EXPECT_EQ(BytesOf(ones), Bytes(8, 0x00));

  // Even one bit takes a full four-byte word.
  BitArray zeros(1, false);
  EXPECT_EQ(BytesOf(zeros), Bytes(4, 0x00));
}

TEST(BitArrayTest, EmptyArraysIgnoreEveryOperation) {
  // A negative count is treated like zero: nothing is allocated, ReverseBytes returns and stores a
  // pad of 0, and the calls after it leave the buffer empty.
  for (const std::int32_t bitCount : {0, -5}) {
    BitArray array(bitCount, true);
    EXPECT_EQ(array.BitCount(), 0);
    EXPECT_TRUE(array.Bytes().empty());
    std::int32_t pad = 99;
    EXPECT_EQ(array.ReverseBytes(pad), 0);
    EXPECT_EQ(pad, 0);
    array.Shift(3);
    array.Invert();
    array.Reverse();
    array.PutBits(0xFF, 8);
    array.FlushBits();
    EXPECT_TRUE(array.Bytes().empty());
  }
}

// A positive count moves bits toward higher indices and a negative one toward lower, filling
// vacated places with `fill`: 0x12345678 shifted by 4 gives 0x01234567, and by -12 with fill gives
// 0x45678FFF. Distances of the whole array or more, up to the int32 limits, leave only fill.
TEST(BitArrayTest, ShiftMovesBitsAndFills) {
  struct Case {
    std::int32_t bitCount;
    Bytes before;
    std::int32_t count;
    bool fill;
    Bytes after;
  };
  const std::vector<Case> cases = {
      {32, {0x80, 0, 0, 0x01}, -1, false, {0x00, 0, 0, 0x02}},
      {32, {0x80, 0, 0, 0x01}, -1, true, {0x00, 0, 0, 0x03}},
      {32, {0x80, 0, 0, 0x01}, 1, false, {0x40, 0, 0, 0x00}},
      {32, {0x80, 0, 0, 0x01}, 1, true, {0xC0, 0, 0, 0x00}},
      {32, {0x12, 0x34, 0x56, 0x78}, 4, false, {0x01, 0x23, 0x45, 0x67}},
      {32, {0x12, 0x34, 0x56, 0x78}, -12, true, {0x45, 0x67, 0x8F, 0xFF}},
      {64, {1, 2, 3, 4, 5, 6, 7, 8}, -32, true, {5, 6, 7, 8, 0xFF, 0xFF, 0xFF, 0xFF}},
      {64, {1, 2, 3, 4, 5, 6, 7, 8}, 40, false, {0, 0, 0, 0, 0, 1, 2, 3}},
      {64, {1, 2, 3, 4, 5, 6, 7, 8}, 36, true, {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x10, 0x20, 0x30}},
      {64, {1, 2, 3, 4, 5, 6, 7, 8}, 64, false, Bytes(8, 0)},
      {64, {1, 2, 3, 4, 5, 6, 7, 8}, -1000, true, Bytes(8, 0xFF)},
      {64, {1, 2, 3, 4, 5, 6, 7, 8}, std::numeric_limits<std::int32_t>::min(), false, Bytes(8, 0)},
      {64,
       {1, 2, 3, 4, 5, 6, 7, 8},
       std::numeric_limits<std::int32_t>::max(),
       true,
       Bytes(8, 0xFF)},
      {64, {1, 2, 3, 4, 5, 6, 7, 8}, 0, true, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shift " << c.count << " fill " << c.fill);
    BitArray array(c.bitCount, c.fill);
    Fill(array, c.before);
    array.Shift(c.count);
    EXPECT_EQ(BytesOf(array), c.after);
  }
}

// Shifting is a move of all the bits of the whole words: compare with one done a bit at
// a time, for every distance up to past the end, both ways, both fills.
TEST(BitArrayTest, ShiftAgreesWithBitByBitMove) {
  std::mt19937 random(3);
  for (const std::int32_t bitCount : {7, 32, 45, 96}) {
    // The model covers every bit of the whole words, not just bitCount: 45 bits give 64 and 7 give
    // 32.
    const std::size_t totalBits = (static_cast<std::size_t>(bitCount) + 31) / 32 * 32;
    Bytes start(totalBits / 8);
    for (std::uint8_t& byte : start)
      byte = static_cast<std::uint8_t>(random());
    for (const bool fill : {false, true}) {
      for (std::int32_t count = -static_cast<std::int32_t>(totalBits) - 2;
           count <= static_cast<std::int32_t>(totalBits) + 2; ++count) {
        BitArray array(bitCount, fill);
        Fill(array, start);
        array.Shift(count);
        const Bytes after = BytesOf(array);
        for (std::size_t k = 0; k < totalBits; ++k) {
          // After the shift, bit k holds what was at k - count; with count 4, bit 2 comes from -2
          // and so must equal the fill.
          const std::int64_t from = static_cast<std::int64_t>(k) - count;
          const bool expected =
              from < 0 || from >= static_cast<std::int64_t>(totalBits) ? fill : BitAt(start, from);
          ASSERT_EQ(BitAt(after, k), expected)
              << bitCount << " bits, shift " << count << ", fill " << fill << ", bit " << k;
        }
      }
    }
  }
}

// ReverseBytes reverses the order of the bytes holding BitCount bits and the bits within each,
// leaving later bytes (the 0x77s) alone, and reports the last byte's unused bits as a negative
// pad: 13 bits take 2 bytes, so {0x01, 0x02} becomes {0x40, 0x80} with pad -(16 - 13) = -3.
TEST(BitArrayTest, ReverseBytesReversesBytesAndTheirBits) {
  struct Case {
    std::int32_t bitCount;
    Bytes before;
    Bytes after;
    std::int32_t pad;
  };
  const std::vector<Case> cases = {
      {13, {0x01, 0x02, 0x77, 0x77}, {0x40, 0x80, 0x77, 0x77}, -3},
      {24, {0x01, 0x02, 0x04, 0x77}, {0x20, 0x40, 0x80, 0x77}, 0},
      {8, {0x01, 0x77, 0x77, 0x77}, {0x80, 0x77, 0x77, 0x77}, 0},
      {5, {0xF0, 0x77, 0x77, 0x77}, {0x0F, 0x77, 0x77, 0x77}, -3},
      {33,
       {1, 2, 3, 4, 0x80, 0x77, 0x77, 0x77},
       {0x01, 0x20, 0xC0, 0x40, 0x80, 0x77, 0x77, 0x77},
       -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bits");
    BitArray array(c.bitCount, false);
    Fill(array, c.before);
    // Starting at 99 shows the out parameter is written, not just the return value.
    std::int32_t pad = 99;
    EXPECT_EQ(array.ReverseBytes(pad), c.pad);
    EXPECT_EQ(pad, c.pad);
    EXPECT_EQ(BytesOf(array), c.after);
  }
}

TEST(BitArrayTest, ReverseTurnsTheBitsAround) {
  BitArray thirteen(13, false);
  Fill(thirteen, {0x80, 0x00});
  thirteen.Reverse();
  EXPECT_EQ(BytesOf(thirteen)[0], 0x00);
  EXPECT_EQ(BytesOf(thirteen)[1] & 0xF8, 0x08);  // bit 12 set, bits 8 to 11 clear

  std::mt19937 random(9);
  // Sizes 1 to 70 cover partial bytes, partial words and more than two words; only bits below
  // bitCount are checked.
  for (std::int32_t bitCount = 1; bitCount <= 70; ++bitCount) {
    for (const bool fill : {false, true}) {
      BitArray array(bitCount, fill);
      Bytes start(array.Bytes().size());
      for (std::uint8_t& byte : start)
        byte = static_cast<std::uint8_t>(random());
      Fill(array, start);
      array.Reverse();
      const Bytes after = BytesOf(array);
      for (std::int32_t k = 0; k < bitCount; ++k) {
        ASSERT_EQ(BitAt(after, k), BitAt(start, bitCount - 1 - k))
            << bitCount << " bits, fill " << fill << ", bit " << k;
      }
    }
  }
}

// PutBits packs the low n bits of value, most significant first, and FlushBits writes out a partly
// filled byte: the nine-bit codes 0, 259 and 260 give the bits 000000000 100000011 100000100,
// hence bytes 0x00, 0x40, 0xE0, 0x80. With n = 1 any nonzero value writes a 1; widths 0 and 33
// write nothing.
TEST(BitArrayTest, PutBitsPacksMostSignificantFirst) {
  struct Put {
    std::uint32_t value;
    int n;
  };
  struct Case {
    std::string name;
    std::vector<Put> puts;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"nine-bit codes", {{0, 9}, {259, 9}, {260, 9}}, {0x00, 0x40, 0xE0, 0x80, 0x00}},
      {"whole word", {{0x12345678, 32}}, {0x12, 0x34, 0x56, 0x78, 0x00}},
      {"word across bytes", {{1, 3}, {0xFFFFFFFF, 32}}, {0x3F, 0xFF, 0xFF, 0xFF, 0xE0}},
      {"only the low n bits", {{0xFFFF0005, 4}}, {0x50, 0, 0, 0, 0}},
      {"one bit is a flag", {{2, 1}, {0, 1}, {1, 1}}, {0xA0, 0, 0, 0, 0}},
      {"out of range widths are ignored", {{0xFF, 0}, {0xFF, 33}, {1, 2}}, {0x40, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buffer(5, 0);
    BitArray array;
    array.Attach(buffer, 40, false);
    for (const Put& put : c.puts)
      array.PutBits(put.value, put.n);
    array.FlushBits();
    EXPECT_EQ(buffer, c.expected);
  }
}

TEST(BitArrayTest, WritesStopAtTheEndOfTheBuffer) {
  Bytes buffer(3, 0);
  BitArray array;
  // Of the 128 bits put, only the first 24 reach the three-byte buffer, its last byte written in
  // full although only 20 bits are attached.
  array.Attach(buffer, 20, false);
  for (int i = 0; i < 4; ++i)
    array.PutBits(0xABCDEF01, 32);
  array.FlushBits();
  EXPECT_EQ(buffer, (Bytes{0xAB, 0xCD, 0xEF}));
}

// A borrowed buffer need not hold whole words: the array works on its bytes only.
TEST(BitArrayTest, AttachedBufferIsUsedInPlaceAndNeverFreed) {
  Bytes buffer = {0x0F, 0xF0, 0x3C, 0xA5, 0x80};
  BitArray array;
  // Thirty-three bits need five bytes here, not the eight of two whole words; Invert flips all
  // five, so the 0x80 holding bit 32 becomes 0x7F.
  array.Attach(buffer, 33, true);
  EXPECT_TRUE(array.IsBorrowed());
  EXPECT_EQ(array.BitCount(), 33);
  EXPECT_EQ(BytesOf(array), buffer);
  array.Invert();
  EXPECT_EQ(buffer, (Bytes{0xF0, 0x0F, 0xC3, 0x5A, 0x7F}));
  array.Shift(-8);  // the bytes of the last word beyond the buffer read as the fill
  EXPECT_EQ(buffer, (Bytes{0x0F, 0xC3, 0x5A, 0x7F, 0xFF}));

  BitArray refused;
  // Forty-one bits need six bytes but only five are offered, so the attach is refused and the
  // array stays empty.
  refused.Attach(buffer, 41, false);
  EXPECT_EQ(refused.BitCount(), 0);
  EXPECT_TRUE(refused.Bytes().empty());
}

// GetBits returns the next n bits as a number, most significant first, from a cursor starting at
// bit 0; these widths add to 184 bits against the buffer's 168.
TEST(BitArrayTest, GetBitsReadsTheAttachedBytesAcrossGroups) {
  std::mt19937 random(4);
  Bytes buffer(21);
  for (std::uint8_t& byte : buffer)
    byte = static_cast<std::uint8_t>(random());
  BitArray array;
  array.Attach(buffer, 8 * 21, false);
  // Widths chosen so that reads cross groups, end exactly on one, and take whole words.
  const std::vector<int> widths = {9, 9, 9, 5, 32, 1, 31, 17, 15, 32, 15, 9};
  std::size_t pos = 0;
  for (const int n : widths) {
    std::uint32_t expected = 0;
    for (int i = 0; i < n; ++i, ++pos) {
      expected = (expected << 1) | (pos < 8 * buffer.size() && BitAt(buffer, pos) ? 1 : 0);
    }
    ASSERT_EQ(array.GetBits(n), expected) << "read ending at bit " << pos;
  }
  EXPECT_GT(pos, 8 * buffer.size());  // the last reads ran into the zero padding
  // Once the buffer is exhausted a full word reads as 0, and a zero-width read returns 0.
  EXPECT_EQ(array.GetBits(32), 0u);
  EXPECT_EQ(array.GetBits(0), 0u);
}

// Each array reads its own buffer: making or dropping another array moves no cursor.
TEST(BitArrayTest, EachArrayReadsThroughItsOwnCursor) {
  BitArray ones(64, true);
  EXPECT_EQ(ones.GetBits(12), 0xFFFu);
  {
    BitArray zeros(64, false);
    EXPECT_EQ(zeros.GetBits(12), 0u);
    EXPECT_EQ(ones.GetBits(12), 0xFFFu);
  }
  EXPECT_EQ(ones.GetBits(8), 0xFFu);
  // Attaching an empty buffer leaves nothing to read, so a 32-bit read gives 0.
  ones.Attach({}, 0, false);
  EXPECT_EQ(ones.GetBits(32), 0u);
}

TEST(BitArrayTest, ByteSwapReversesByteOrder) {
  std::uint32_t word = 0x11223344;
  ByteSwap(word);
  EXPECT_EQ(word, 0x44332211u);
}

}  // namespace
}  // namespace panomix
