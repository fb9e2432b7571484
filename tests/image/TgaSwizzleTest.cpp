// The vector forms of the pixel reorderings against the plain one, over lengths around
// their block sizes and at every alignment, with guard bytes around the output.
#include <gtest/gtest.h>

#include <vector>

#include "image/TgaSwizzle.h"

namespace panomix {
namespace {

// Fills every byte outside the region a form may write; GuardsIntact later checks that these bytes
// are unchanged, which catches writes before an unaligned start or past the last pixel.
constexpr std::uint8_t kGuard = 0xA7;
// Spare bytes after the output region, so that a form writing beyond `count` pixels lands in guard
// bytes that can be checked, instead of past the end of the vector.
constexpr std::size_t kGuardBytes = 80;

// Each byte takes bits 16 to 23 of a linear congruential state, so the same seed and count always
// give the same bytes.
std::vector<std::uint8_t> Bytes(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// Returns true when every byte outside [begin, end) still holds kGuard; with begin equal to the
// offset, the leading bytes before a shifted start are checked too.
bool GuardsIntact(const std::vector<std::uint8_t>& buffer, std::size_t begin, std::size_t end) {
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    if ((i < begin || i >= end) && buffer[i] != kGuard) return false;
  }
  return true;
}

// A count of 0 must write nothing, so every byte of the buffer must stay a guard.
const std::size_t kCounts[] = {0,  1,  2,  5,  15,  16,  17,  31,  32,  33,
                               63, 64, 65, 95, 127, 128, 129, 200, 1000};

TEST(TgaSwizzleTest, EveryFormExchangesRedAndBlueLikeThePlainOne) {
  std::size_t formCount = 0;
  const TgaSwizzleForm* forms = TgaSwizzleForms(formCount);
  for (std::size_t f = 0; f < formCount; ++f) {
    // Forms reporting themselves unavailable are skipped, so only forms marked usable in the
    // running build are compared.
    if (!forms[f].available) continue;
    for (std::size_t count : kCounts) {
      // Offsets 0 to 3 shift the pixel start off the vector's base address, one byte at a time.
      for (std::size_t offset = 0; offset < 4; ++offset) {
        SCOPED_TRACE(testing::Message()
                     << forms[f].name << ", " << count << " pixels, offset " << offset);
        // Seeding with the count gives each length its own data while keeping runs reproducible.
        const std::vector<std::uint8_t> input = Bytes(count * 3, static_cast<std::uint32_t>(count));
        std::vector<std::uint8_t> expected = input;
        // The expected result is the plain per-pixel exchange of bytes 0 and 2, with green left in
        // place.
        for (std::size_t i = 0; i < count; ++i)
          std::swap(expected[i * 3], expected[i * 3 + 2]);

        // In place, and from one buffer to another.
        std::vector<std::uint8_t> buffer(offset + count * 3 + kGuardBytes, kGuard);
        std::copy(input.begin(), input.end(), buffer.begin() + offset);
        // The same pointer is passed as source and destination, so each form must also work when
        // the two alias.
        forms[f].swapRedAndBlue(buffer.data() + offset, buffer.data() + offset, count);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + offset));
        EXPECT_TRUE(GuardsIntact(buffer, offset, offset + count * 3));
        std::vector<std::uint8_t> other(offset + count * 3 + kGuardBytes, kGuard);
        // Here the source starts at the input vector's base and only the destination is shifted,
        // so source and destination have different alignments.
        forms[f].swapRedAndBlue(input.data(), other.data() + offset, count);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), other.begin() + offset));
        EXPECT_TRUE(GuardsIntact(other, offset, offset + count * 3));
      }
    }
  }
}

TEST(TgaSwizzleTest, EveryFormSplitsBgraLikeThePlainOne) {
  std::size_t formCount = 0;
  const TgaSwizzleForm* forms = TgaSwizzleForms(formCount);
  for (std::size_t f = 0; f < formCount; ++f) {
    if (!forms[f].available) continue;
    for (std::size_t count : kCounts) {
      for (std::size_t offset = 0; offset < 3; ++offset) {
        SCOPED_TRACE(testing::Message()
                     << forms[f].name << ", " << count << " pixels, offset " << offset);
        const std::vector<std::uint8_t> input =
            Bytes(count * 4, static_cast<std::uint32_t>(count + 7));
        std::vector<std::uint8_t> rgb(offset + count * 3 + kGuardBytes, kGuard);
        std::vector<std::uint8_t> alpha(offset + count + kGuardBytes, kGuard);
        forms[f].splitBgra(input.data(), count, rgb.data() + offset, alpha.data() + offset);
        for (std::size_t i = 0; i < count; ++i) {
          // Red comes from byte 2, green from byte 1, blue from byte 0 and alpha from byte 3;
          // ASSERT stops at the first wrong pixel, so one bad pixel does not produce hundreds of
          // failures.
          ASSERT_EQ(rgb[offset + i * 3], input[i * 4 + 2]) << "pixel " << i;
          ASSERT_EQ(rgb[offset + i * 3 + 1], input[i * 4 + 1]) << "pixel " << i;
          ASSERT_EQ(rgb[offset + i * 3 + 2], input[i * 4]) << "pixel " << i;
          ASSERT_EQ(alpha[offset + i], input[i * 4 + 3]) << "pixel " << i;
        }
        // The colour and alpha outputs are guarded separately, since a form could overrun either
        // one.
        EXPECT_TRUE(GuardsIntact(rgb, offset, offset + count * 3));
        EXPECT_TRUE(GuardsIntact(alpha, offset, offset + count));
      }
    }
  }
}

}  // namespace
}  // namespace panomix
