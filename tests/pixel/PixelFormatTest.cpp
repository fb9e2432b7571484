/*
 * Checks the tables that name cube formats and describe pixel layouts. Names must map to codes 1
 * to 15 and back again, and each code must report its layout, size, compression and uncompressed
 * form. Each layout must report its size and alpha, and LayoutDescribe must fill a whole
 * PixelFormatRecord. Unknown names, codes and layouts give 0 or null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixel/PixelFormat.h"

namespace panomix {
namespace {

// Letter case is ignored, but leading or trailing spaces and extra or missing digits give 0, as do
// an empty name and a null name.
TEST(PixelFormatTest, NamesMatchWholeAndWithoutLetterCase) {
  const std::vector<std::pair<std::string, CubeFormat>> cases = {
      {"Uncompressed888", 1},    {"Uncompressed8888", 15},
      {"Uncompressed555", 2},    {"Uncompressed565", 3},
      {"UncompressedPal8", 4},   {"uncompressedpal8", 4},
      {"UNCOMPRESSEDPAL8", 4},   {"CompressedFractalFIF", 5},
      {"CompressedLZWPal8", 6},  {"CompressedLZW555", 7},
      {"CompressedLZW565", 8},   {"CompressedLZW888", 9},
      {"CompressedLZW1555", 10}, {"CompressedLZW4444", 11},
      {"CompressedLZW8888", 12}, {"Uncompressed1555", 13},
      {"Uncompressed4444", 14},  {"Uncompressed888 ", 0},
      {" Uncompressed888", 0},   {"", 0},
      {"Uncompressed88", 0},     {"Uncompressed88888", 0},
  };
  for (const auto& [name, code] : cases)
    EXPECT_EQ(CubeFormatFromName(name.c_str()), code) << name;
  EXPECT_EQ(CubeFormatFromName(nullptr), 0);
}

TEST(PixelFormatTest, EachCodeHasTheNameThatGivesIt) {
  // Each name given out must parse back to its own code.
  for (CubeFormat code = 1; code <= 15; ++code) {
    ASSERT_NE(CubeFormatName(code), nullptr) << code;
    EXPECT_EQ(CubeFormatFromName(CubeFormatName(code)), code);
  }
  EXPECT_STREQ(CubeFormatName(6), "CompressedLZWPal8");
  // Codes just outside 1 to 15 have no name.
  EXPECT_EQ(CubeFormatName(0), nullptr);
  EXPECT_EQ(CubeFormatName(16), nullptr);
}

TEST(PixelFormatTest, FormatPropertiesFollowTheTable) {
  struct Row {
    CubeFormat code;
    PixelLayout layout;
    int bytes, bits, compressed;
    CubeFormat uncompressed;
  };
  // Compressed codes map to their uncompressed twin, such as 6 to 4, 9 to 1 and 10 to 13. Code 5
  // maps to itself with layout 3. Codes outside 1 to 15 give zeros and return themselves as their
  // uncompressed form.
  const std::vector<Row> rows = {
      {0, 0, 0, 0, 0, 0},       {1, 888, 3, 24, 0, 1},    {2, 555, 2, 15, 0, 2},
      {3, 565, 2, 16, 0, 3},    {4, 8, 1, 8, 0, 4},       {5, 3, 3, 24, 1, 5},
      {6, 8, 1, 8, 1, 4},       {7, 555, 2, 15, 1, 2},    {8, 565, 2, 16, 1, 3},
      {9, 888, 3, 24, 1, 1},    {10, 1555, 2, 16, 1, 13}, {11, 4444, 2, 16, 1, 14},
      {12, 8888, 4, 32, 1, 15}, {13, 1555, 2, 16, 0, 13}, {14, 4444, 2, 16, 0, 14},
      {15, 8888, 4, 32, 0, 15}, {16, 0, 0, 0, 0, 16},     {-1, 0, 0, 0, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(CubeFormatLayout(r.code), r.layout);
    EXPECT_EQ(CubeFormatBytesPerPixel(r.code), r.bytes);
    EXPECT_EQ(CubeFormatBitsPerPixel(r.code), r.bits);
    EXPECT_EQ(CubeFormatIsCompressed(r.code), r.compressed);
    EXPECT_EQ(CubeFormatUncompressed(r.code), r.uncompressed);
  }
}

TEST(PixelFormatTest, LayoutPropertiesFollowTheTable) {
  struct Row {
    PixelLayout layout;
    int bytes, bits, alpha;
  };
  // Layouts 3, 0 and 24 are unknown and give zeros.
  const std::vector<Row> rows = {
      {8, 1, 8, 0},     {555, 2, 15, 0}, {565, 2, 16, 0},   {1555, 2, 16, 1},
      {4444, 2, 16, 1}, {888, 3, 24, 0}, {8888, 4, 32, 1},  {3, 0, 0, 0},
      {0, 0, 0, 0},     {24, 0, 0, 0},   {0x22B, 2, 15, 0},  // 555 written in hex is the same code
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layout);
    EXPECT_EQ(LayoutBytesPerPixel(r.layout), r.bytes);
    EXPECT_EQ(LayoutBitsPerPixel(r.layout), r.bits);
    EXPECT_EQ(LayoutHasAlpha(r.layout), r.alpha);
  }
}

TEST(PixelFormatTest, DescribeFillsTheWholeRecord) {
  // Every layout gets size 32. The flags are 0x41 for the three alpha layouts, 0x60 for 8 and 0x40
  // otherwise, and unknown layouts such as 1000 and 3 still get size and flags but zero masks.
  const std::vector<std::pair<PixelLayout, PixelFormatRecord>> cases = {
      {8, {32, 0x60, 0, 8, 0, 0, 0, 0}},
      {555, {32, 0x40, 0, 16, 0x7C00, 0x03E0, 0x001F, 0}},
      {565, {32, 0x40, 0, 16, 0xF800, 0x07E0, 0x001F, 0}},
      {1555, {32, 0x41, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}},
      {4444, {32, 0x41, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}},
      {888, {32, 0x40, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0}},
      {8888, {32, 0x41, 0, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}},
      {1000, {32, 0x40, 0, 0, 0, 0, 0, 0}},
      {3, {32, 0x40, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [layout, expected] : cases) {
    SCOPED_TRACE(layout);
    // Stale contents must not survive.
    PixelFormatRecord record{0xA5A5, 0xA5A5, 0xA5A5, 0xA5A5, 0xA5A5, 0xA5A5, 0xA5A5, 0xA5A5};
    LayoutDescribe(layout, record);
    EXPECT_EQ(record.size, expected.size);
    EXPECT_EQ(record.flags, expected.flags);
    EXPECT_EQ(record.fourCC, expected.fourCC);
    EXPECT_EQ(record.bitCount, expected.bitCount);
    EXPECT_EQ(record.redMask, expected.redMask);
    EXPECT_EQ(record.greenMask, expected.greenMask);
    EXPECT_EQ(record.blueMask, expected.blueMask);
    EXPECT_EQ(record.alphaMask, expected.alphaMask);
  }
}

}  // namespace
}  // namespace panomix
