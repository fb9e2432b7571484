#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LzwTestSupport.h"
#include "compress/Lzw.h"

namespace panomix {
namespace {

using test::Code;
using test::ListCodes;
using test::MixedBytes;
using test::RandomBytes;
using test::ReferenceEncode;
using Bytes = std::vector<std::uint8_t>;

const Bytes kSixtyFourZerosStream = {0x12, 0x00, 0x00, 0x00, 0x00, 0x40, 0xE0, 0x90, 0x58,
                                     0x34, 0x1E, 0x11, 0x09, 0x85, 0x42, 0xE1, 0x50, 0x00};

// Encodes into a buffer of exactly the input's size, so that the sanitiser build
// catches any byte written past it.
struct Encoded {
  std::uint32_t result;
  Bytes dst;

  // What the result says dst holds: the stream, or the copy.
  Bytes Output() const { return Bytes(dst.begin(), dst.begin() + result); }
};

Bytes OutputOf(const test::ReferenceEncoding& encoding) {
  return Bytes(encoding.dst.begin(), encoding.dst.begin() + encoding.result);
}

Encoded Encode(const Bytes& src) {
  Encoded encoded{0, Bytes(src.size(), 0xCD)};
  encoded.result =
      LzwEncode(src.data(), encoded.dst.data(), static_cast<std::uint32_t>(src.size()));
  return encoded;
}

Bytes Decode(const Encoded& encoded, std::size_t length) {
  Bytes out(length, 0xCD);
  const LzwDecodeResult result =
      LzwDecode(out.data(), encoded.dst.data(), static_cast<std::uint32_t>(length), encoded.result);
  EXPECT_TRUE(result.Ok()) << LzwDecodeStatusName(result.status);
  return out;
}

TEST(LzwEncodeTest, SixtyFourZeroBytesGiveTheKnownStream) {
  const Encoded encoded = Encode(Bytes(64, 0));
  ASSERT_EQ(encoded.result, 18u);
  EXPECT_EQ(encoded.Output(), kSixtyFourZerosStream);
  EXPECT_EQ(Decode(encoded, 64), Bytes(64, 0));
}

TEST(LzwEncodeTest, EmptyInputGivesZeroAndWritesNothing) {
  std::uint8_t dst[4] = {1, 2, 3, 4};
  const std::uint8_t src[1] = {9};
  EXPECT_EQ(LzwEncode(src, dst, 0), 0u);
  EXPECT_EQ(dst[0], 1);
  EXPECT_EQ(dst[3], 4);
}

// Small inputs cannot pay for the length word and the last two codes. Eleven zero bytes
// make a stream of exactly eleven bytes, which is no gain either; twelve make eleven.
TEST(LzwEncodeTest, SmallInputsAreCopiedUntilTheStreamIsShorter) {
  struct Case {
    Bytes src;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {Bytes{0x5A}, 1},       {Bytes{1, 2}, 2},      {Bytes{7, 7, 7}, 3},
      {Bytes{1, 2, 3, 4}, 4}, {Bytes(5, 0), 5},      {Bytes{9, 8, 7, 6, 5, 4}, 6},
      {Bytes(7, 0), 7},       {Bytes(10, 0), 10},    {Bytes(11, 0), 11},
      {Bytes(12, 0), 11},     {Bytes(13, 0xFF), 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src.size() << " bytes");
    const Encoded encoded = Encode(c.src);
    EXPECT_EQ(encoded.result, c.expected);
    if (c.expected == c.src.size()) {
      EXPECT_EQ(encoded.dst, c.src);
    } else {
      EXPECT_EQ(Decode(encoded, c.src.size()), c.src);
    }
  }
  EXPECT_EQ(test::ReferenceStreamSize(Bytes(11, 0)), 11u);
}

TEST(LzwEncodeTest, IncompressibleInputIsCopied) {
  for (const std::size_t size : {1000u, 70000u}) {
    const Bytes src = RandomBytes(size, 11);
    const Encoded encoded = Encode(src);
    EXPECT_EQ(encoded.result, size);
    EXPECT_EQ(encoded.dst, src);
  }
}

// The codes of one block with their widths: 253 codes at 9 bits, then 512 at 10, 1024 at
// 11, ... 16384 at 15, each width change announced at the old width, and a reset at 15
// bits once code 32767 has been given out.
TEST(LzwEncodeTest, WidensAndResetsOnSchedule) {
  const Bytes src = RandomBytes(1 << 20, 5, 4);
  const Encoded encoded = Encode(src);
  ASSERT_LT(encoded.result, src.size());
  const std::vector<Code> codes = ListCodes(encoded.Output());
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back().value, 256u);

  const std::vector<std::uint32_t> widenAfter = {253, 765, 1789, 3837, 7933, 16125};
  std::uint32_t dataCodes = 0;
  std::size_t widenings = 0;
  int resets = 0;
  bool blockStart = true;
  for (const Code& code : codes) {
    if (code.value == 257) {
      ASSERT_LT(widenings, widenAfter.size());
      EXPECT_EQ(dataCodes, widenAfter[widenings]);
      EXPECT_EQ(code.width, 9 + widenings);
      ++widenings;
    } else if (code.value == 258) {
      EXPECT_EQ(dataCodes, 32767u - 258u);
      EXPECT_EQ(code.width, 15u);
      EXPECT_EQ(widenings, widenAfter.size());
      ++resets;
      dataCodes = 0;
      widenings = 0;
      blockStart = true;
    } else if (code.value != 256) {
      if (blockStart) {
        EXPECT_EQ(code.width, 9u);
        EXPECT_LT(code.value, 256u);
        blockStart = false;
      }
      EXPECT_LE(code.value, 32767u);
      ++dataCodes;
    }
  }
  EXPECT_GE(resets, 3);
}

// The real encoder must write exactly the bytes of the step-by-step one.
TEST(LzwEncodeTest, MatchesTheStepByStepEncoder) {
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"mixed 3 MB", MixedBytes(3 << 20, 1)},
      {"four symbols", RandomBytes(300000, 2, 4)},
      {"two symbols", RandomBytes(200000, 3, 2)},
      {"zeros", Bytes(1 << 20, 0)},
      {"noise", RandomBytes(5000, 4)},
  };
  for (std::size_t size = 1; size < 300; size += 7) {
    inputs.emplace_back("mixed " + std::to_string(size), MixedBytes(size, 100 + size));
    inputs.emplace_back("sixteen symbols " + std::to_string(size), RandomBytes(size, size, 16));
  }
  for (const auto& [name, src] : inputs) {
    SCOPED_TRACE(name);
    const Encoded encoded = Encode(src);
    const test::ReferenceEncoding expected = ReferenceEncode(src);
    ASSERT_EQ(encoded.result, expected.result);
    ASSERT_EQ(encoded.Output(), OutputOf(expected));
    if (encoded.result < src.size()) {
      ASSERT_EQ(Decode(encoded, src.size()), src);
    }
  }
}

void* NoMemory(std::size_t) {
  return nullptr;
}

TEST(LzwEncodeTest, CopiesWhenTheDictionaryCannotBeAllocated) {
  const Bytes src(1000, 0);
  Bytes dst(src.size(), 0xCD);
  LzwCoder noMemory(NoMemory);
  EXPECT_EQ(noMemory.Encode(src.data(), dst.data(), 1000), src.size());
  EXPECT_EQ(dst, src);
  EXPECT_LT(Encode(src).result, src.size());
}

// A coder keeps its dictionary from one input to the next: every input's stream is the
// one a fresh coder makes.
TEST(LzwEncodeTest, ACoderReusedGivesTheStreamsOfFreshOnes) {
  LzwCoder coder;
  for (const Bytes& src :
       {MixedBytes(70000, 1), Bytes(5000, 7), RandomBytes(300, 2), MixedBytes(9000, 3)}) {
    Bytes dst(src.size(), 0xCD);
    const std::uint32_t result =
        coder.Encode(src.data(), dst.data(), static_cast<std::uint32_t>(src.size()));
    const Encoded fresh = Encode(src);
    ASSERT_EQ(result, fresh.result);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + result), fresh.Output());
  }
}

}  // namespace
}  // namespace panomix
