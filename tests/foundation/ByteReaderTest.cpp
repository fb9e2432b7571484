/*
 * Tests ByteReader, which reads little-endian fields from a byte span and moves its position only
 * when a read succeeds. Also tests the CheckedMath helpers, which report a product or sum that
 * would wrap instead of returning it.
 */
#include "foundation/ByteReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/CheckedMath.h"

namespace panomix {
namespace {

TEST(ByteReaderTest, ReadsLittleEndianFieldsInOrder) {
  // Bytes in order: 01; 34 12 gives 0x1234; 78 56 34 12 gives 0x12345678; FF FF FF FF gives -1; 00
  // 00 80 3F is the IEEE float 1.0.
  const std::vector<std::uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
  ByteReader reader(bytes);
  std::uint8_t u8;
  std::uint16_t u16;
  std::uint32_t u32;
  std::int32_t i32;
  float f;
  ASSERT_TRUE(reader.ReadU8(u8));
  ASSERT_TRUE(reader.ReadU16(u16));
  ASSERT_TRUE(reader.ReadU32(u32));
  ASSERT_TRUE(reader.ReadI32(i32));
  ASSERT_TRUE(reader.ReadFloat(f));
  EXPECT_EQ(u8, 0x01);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(i32, -1);
  EXPECT_EQ(f, 1.0f);
  EXPECT_TRUE(reader.AtEnd());
}

TEST(ByteReaderTest, ShortReadFailsAndKeepsPosition) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  ByteReader reader(bytes);
  std::uint32_t u32;
  std::span<const std::uint8_t> view;
  EXPECT_FALSE(reader.ReadU32(u32));
  EXPECT_EQ(reader.Position(), 0u);
  EXPECT_TRUE(reader.Skip(2));
  // At position 2 only one byte is left, so a 2-byte span and a 2-byte skip both fail and the
  // position stays 2.
  EXPECT_FALSE(reader.ReadSpan(2, view));
  EXPECT_FALSE(reader.Skip(2));
  EXPECT_EQ(reader.Position(), 2u);
  // Seeking to the size (3) is allowed and lands at the end; 4 is past it.
  EXPECT_FALSE(reader.Seek(4));
  EXPECT_TRUE(reader.Seek(3));
  EXPECT_TRUE(reader.AtEnd());
}

TEST(CheckedMathTest, RefusesProductsAndSumsThatWrap) {
  std::size_t out = 0;
  EXPECT_TRUE(CheckedMul(1u << 16, 1u << 16, 3, out));
  EXPECT_EQ(out, std::size_t{3} << 32);
  // (SIZE_MAX / 2 + 1) * 2 is SIZE_MAX + 1, which would wrap to 0.
  EXPECT_FALSE(CheckedMul(SIZE_MAX / 2 + 1, 2, out));
  // Zero times anything is 0, not an overflow.
  EXPECT_TRUE(CheckedMul(0, SIZE_MAX, out));
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(CheckedAdd(SIZE_MAX, 1, out));
}

}  // namespace
}  // namespace panomix
