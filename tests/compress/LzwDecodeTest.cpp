/*
 * Checks LzwDecode on streams built code by code with test::PackCodes and on streams the encoder
 * made: a four-byte length word, then codes packed most significant bit first from a width of 9,
 * where 256 ends the stream, 257 widens codes by one bit, 258 resets the dictionary and new
 * strings take codes from 259 up. Each kind of malformed stream must give its own status, and
 * output buffers prefilled with 0xCD show that nothing is written past the expected length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "LzwTestSupport.h"
#include "compress/Lzw.h"

namespace panomix {

// Lets GoogleTest print a status by its name in failure messages.
void PrintTo(LzwDecodeStatus status, std::ostream* os) {
  *os << LzwDecodeStatusName(status);
}

namespace {

using test::Code;
using test::PackCodes;
using Bytes = std::vector<std::uint8_t>;
using Status = LzwDecodeStatus;

// An 18-byte stream that decodes to 64 zero bytes; the refusal cases change its first byte or the
// length asked for.
const Bytes kSixtyFourZerosStream = {0x12, 0x00, 0x00, 0x00, 0x00, 0x40, 0xE0, 0x90, 0x58,
                                     0x34, 0x1E, 0x11, 0x09, 0x85, 0x42, 0xE1, 0x50, 0x00};

// Decodes from a copy of exactly `streamBytes` bytes into a buffer of exactly `length`
// bytes, so that the sanitiser build catches any read or write past either.
struct Decoded {
  LzwDecodeResult result;
  Bytes out;
};

Decoded Decode(const Bytes& stream, std::size_t length, std::size_t streamBytes) {
  // Copying exactly streamBytes bytes puts any read past them outside the allocation.
  const Bytes exact(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(streamBytes));
  // 0xCD marks output bytes the decoder did not write.
  Decoded decoded{{}, Bytes(length, 0xCD)};
  decoded.result =
      LzwDecode(decoded.out.data(), exact.data(), static_cast<std::uint32_t>(length), exact.size());
  return decoded;
}

Decoded Decode(const Bytes& stream, std::size_t length) {
  return Decode(stream, length, stream.size());
}

// The stream for src; empty when src does not compress.
Bytes Encode(const Bytes& src) {
  Bytes dst(src.size());
  const std::uint32_t size =
      LzwEncode(src.data(), dst.data(), static_cast<std::uint32_t>(src.size()));
  // LzwEncode returns the stream size, or src.size() when it copied src instead, so only a
  // strictly shorter result is kept as a stream.
  dst.resize(size < src.size() ? size : 0);
  return dst;
}

std::vector<Code> At(std::uint32_t width, std::initializer_list<std::uint32_t> values) {
  std::vector<Code> codes;
  for (const std::uint32_t value : values)
    codes.push_back(Code{value, width});
  return codes;
}

std::vector<Code> operator+(std::vector<Code> a, const std::vector<Code>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Widens a block from 9 to 15 bits.
std::vector<Code> WidenTo15() {
  std::vector<Code> codes;
  // Six 257 codes, each at the width in force before it, 9 to 14, after which codes are 15 bits
  // wide.
  for (std::uint32_t width = 9; width < 15; ++width)
    codes.push_back(Code{257, width});
  return codes;
}

TEST(LzwDecodeTest, KnownStreamExpandsToSixtyFourZeros) {
  const Decoded decoded = Decode(kSixtyFourZerosStream, 64);
  EXPECT_EQ(decoded.result.status, Status::kOk);
  EXPECT_EQ(decoded.result.written, 64u);
  EXPECT_EQ(decoded.out, Bytes(64, 0));
}

TEST(LzwDecodeTest, WellFormedStreams) {
  struct Case {
    std::string name;
    std::vector<Code> codes;
    Bytes expected;
  };
  // After 'a', code 259 is the one being defined: 'a' plus its own first byte, 'aa', so the output
  // is 'aaa'. After the reset in the fifth case, 259 is defined afresh as 'pq'.
  const std::vector<Case> cases = {
      {"end code first", At(9, {256}), {}},
      {"one byte", At(9, {'A', 256}), {'A'}},
      {"code defined by itself", At(9, {'a', 259, 256}), {'a', 'a', 'a'}},
      {"known string", At(9, {'a', 'b', 259, 256}), {'a', 'b', 'a', 'b'}},
      {"reset starts a new dictionary",
       At(9, {'x', 'y', 258, 'p', 'q', 259, 256}),
       {'x', 'y', 'p', 'q', 'p', 'q'}},
      {"widened codes", At(9, {'a', 257}) + At(10, {'b', 259, 256}), {'a', 'b', 'a', 'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(PackCodes(c.codes), c.expected.size());
    EXPECT_EQ(decoded.result.status, Status::kOk);
    EXPECT_EQ(decoded.out, c.expected);
  }
}

TEST(LzwDecodeTest, RefusesMalformedStreams) {
  struct Case {
    std::string name;
    Bytes stream;
    std::size_t length;
    Status expected;
  };
  Bytes lengthWordTooSmall = kSixtyFourZerosStream;
  // Byte 0 is the low byte of the length word: 3 is below the four bytes of the word itself, and
  // 19 is more than the stream holds.
  lengthWordTooSmall[0] = 3;
  Bytes lengthWordTooLarge = kSixtyFourZerosStream;
  lengthWordTooLarge[0] = 19;

  // One 'z' and 32510 more at 15 bits make 32511 data codes; each code after the first defines a
  // string, so definitions would run from 259 to 32768, one past the last code.
  std::vector<Code> fullDictionary = At(9, {'z'}) + WidenTo15();
  for (int i = 0; i < 32510; ++i)
    fullDictionary.push_back(Code{'z', 15});
  fullDictionary.push_back(Code{256, 15});

  // Right after 'a' the only string code allowed is 259, so 260 is refused; after a reset, 260
  // from the previous block is likewise above the next code.
  const std::vector<Case> cases = {
      {"no length word", Bytes{0x12, 0, 0}, 0, Status::kTruncatedStream},
      {"length word beyond the stream", lengthWordTooLarge, 64, Status::kTruncatedStream},
      {"length word below its own size", lengthWordTooSmall, 64, Status::kBadLengthWord},
      {"no end code", PackCodes(At(9, {'a', 'b'})), 2, Status::kMissingEndCode},
      {"no codes at all", PackCodes({}), 0, Status::kMissingEndCode},
      {"block starting with a string", PackCodes(At(9, {300, 256})), 1, Status::kFirstCodeNotByte},
      {"block starting with a widen", PackCodes(At(9, {257}) + At(10, {'a', 256})), 1,
       Status::kFirstCodeNotByte},
      {"block starting with a reset", PackCodes(At(9, {258, 'a', 256})), 1,
       Status::kFirstCodeNotByte},
      {"block after a reset starting with a string", PackCodes(At(9, {'a', 'b', 258, 259, 256})), 4,
       Status::kFirstCodeNotByte},
      {"code above the next code", PackCodes(At(9, {'a', 260, 256})), 3,
       Status::kCodeAboveNextCode},
      {"code of the previous block", PackCodes(At(9, {'a', 'b', 'c', 258, 'd', 260, 256})), 5,
       Status::kCodeAboveNextCode},
      {"widen past 15 bits", PackCodes(At(9, {'a'}) + WidenTo15() + At(15, {257, 256})), 1,
       Status::kWidthAboveMaximum},
      {"more strings than codes", PackCodes(fullDictionary), 32511, Status::kDictionaryFull},
      {"more output than expected", kSixtyFourZerosStream, 63, Status::kOutputBeyondLength},
      {"a byte beyond the expected length", PackCodes(At(9, {'a', 'b', 256})), 1,
       Status::kOutputBeyondLength},
      {"output where none is expected", PackCodes(At(9, {'a', 256})), 0,
       Status::kOutputBeyondLength},
      {"less output than expected", kSixtyFourZerosStream, 65, Status::kOutputShorterThanLength},
      {"nothing where output is expected", PackCodes(At(9, {256})), 1,
       Status::kOutputShorterThanLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.stream, c.length).result.status, c.expected);
  }

  // One string less fits exactly: the last code that can be defined is 32767.
  std::vector<Code> fits = fullDictionary;
  // Drops one 'z', keeping the end code last.
  fits.erase(fits.end() - 2);
  EXPECT_EQ(Decode(PackCodes(fits), 32510).result.status, Status::kOk);
}

// Strings are copied in wide steps where the output has room; near its end they must
// not spill past the expected length, whether the stream fits it or not.
TEST(LzwDecodeTest, NeverWritesPastTheExpectedLength) {
  // Lengths below the source size make the decoder stop with kOutputBeyondLength after writing at
  // most that many correct bytes.
  const Bytes src = test::MixedBytes(5000, 21);
  const Bytes stream = Encode(src);
  ASSERT_FALSE(stream.empty());
  for (const std::size_t length : {src.size(), src.size() - 1, src.size() - 7, std::size_t{40}}) {
    SCOPED_TRACE(length);
    // Thirty-two spare bytes of 0xCD past the source size reveal any wide copy that overshoots the
    // length.
    Bytes out(src.size() + 32, 0xCD);
    const LzwDecodeResult result =
        LzwDecode(out.data(), stream.data(), static_cast<std::uint32_t>(length), stream.size());
    EXPECT_EQ(result.status, length == src.size() ? Status::kOk : Status::kOutputBeyondLength);
    EXPECT_LE(result.written, length);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + result.written, src.begin()));
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(length), out.end()),
              Bytes(out.size() - length, 0xCD));
  }
}

// Only the bytes that the length word counts are read: what follows is someone else's,
// and a stream cut short there has lost its end code.
TEST(LzwDecodeTest, ReadsNoFurtherThanTheLengthWord) {
  Bytes followed = kSixtyFourZerosStream;
  // Four extra bytes beyond what the length word counts must not be read.
  followed.insert(followed.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Decode(followed, 64).result.status, Status::kOk);

  // Codes 'a', 'b' and then only zero bits: read on, the zeros would be more byte codes.
  Bytes unended = PackCodes(At(9, {'a', 'b'}));
  // PackCodes' length word still counts only the bytes before these zeros, so the decoder must
  // stop there and find no end code.
  unended.insert(unended.end(), 8, 0x00);
  EXPECT_EQ(Decode(unended, 8).result.status, Status::kMissingEndCode);
}

// Streams of every size modulo 4, including ones whose end code ends exactly at the end
// of a 32-bit group, decode from buffers of exactly their size.
TEST(LzwDecodeTest, StreamsEndingAnywhereInAGroup) {
  std::set<std::size_t> sizesModFour;
  bool endsOnGroup = false;
  // Sizes step by 3 from 12 so that streams of each size modulo 4 turn up; inputs that do not
  // compress are skipped.
  for (std::size_t size = 12; size < 700; size += 3) {
    for (const Bytes& src :
         {Bytes(size, 0), test::RandomBytes(size, static_cast<std::uint32_t>(size), 3)}) {
      const Bytes stream = Encode(src);
      if (stream.empty()) continue;
      // The total is 32 bits of length word plus each code's width, so a multiple of 32 means the
      // end code finishes a group exactly.
      std::uint64_t bits = 32;
      for (const Code& code : test::ListCodes(stream))
        bits += code.width;
      sizesModFour.insert(stream.size() % 4);
      endsOnGroup = endsOnGroup || bits % 32 == 0;
      const Decoded decoded = Decode(stream, src.size());
      ASSERT_EQ(decoded.result.status, Status::kOk) << size;
      ASSERT_EQ(decoded.out, src) << size;
    }
  }
  EXPECT_EQ(sizesModFour.size(), 4u);
  EXPECT_TRUE(endsOnGroup);
}

// An allocation function that always fails, for an LzwCoder to use for its dictionary.
void* NoMemory(std::size_t) {
  return nullptr;
}

TEST(LzwDecodeTest, ReportsADictionaryThatCannotBeAllocated) {
  // The failing coder writes no output, and the free LzwDecode afterwards still succeeds, so the
  // failure does not carry over to later decoding.
  LzwCoder noMemory(NoMemory);
  Bytes out(64, 0xCD);
  const LzwDecodeResult result =
      noMemory.Decode(out.data(), kSixtyFourZerosStream.data(), 64, kSixtyFourZerosStream.size());
  EXPECT_EQ(result.status, Status::kDictionaryUnavailable);
  EXPECT_EQ(out, Bytes(64, 0xCD));
  EXPECT_EQ(Decode(kSixtyFourZerosStream, 64).result.status, Status::kOk);
}

}  // namespace
}  // namespace panomix
