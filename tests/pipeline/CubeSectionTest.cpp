/*
 * Checks how a face's resolution text is parsed and packed. Sixteen comma-separated numbers become
 * a 16-bit mask of stored tiles and a 32-bit word with a 2-bit code per tile, tile 0 in the lowest
 * bits. Code 1 stands for 64, 2 for 128, 3 for 256 and 0 for 512.
 */
#include "pipeline/CubeSection.h"

#include <gtest/gtest.h>

namespace panomix {
namespace {

struct ResolutionCase {
  const char* text;
  std::uint16_t mask;
  std::uint32_t codes;
};

class ParseFaceResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ParseFaceResolutionTest, PacksMaskAndCodes) {
  const ResolutionCase& c = GetParam();
  const FaceResolution r = ParseFaceResolution(c.text);
  EXPECT_EQ(r.tileMask, c.mask) << c.text;
  EXPECT_EQ(r.resolutionCodes, c.codes) << c.text;
}

// Worked from the first case: four 64s put 01 in each tile slot, giving 0x55 in the low byte, then
// 0xAA for 128, 0xFF for 256 and 0x00 for 512. A zero clears the tile's mask bit and leaves code
// 0, and a seventeenth number is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFaceResolutionTest,
    ::testing::Values(
        ResolutionCase{"64,64,64,64,128,128,128,128,256,256,256,256,512,512,512,512", 0xFFFF,
                       0x00FFAA55},
        ResolutionCase{"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,128", 0x8000, 0x80000000},
        ResolutionCase{" 64, 64,\t64,64,64,64,64,64,64,64,64,64,64,64,64,64", 0xFFFF, 0x55555555},
        // A size that is not supported keeps its tile, at 512.
        ResolutionCase{"32,128,128,128,128,128,128,128,128,128,128,128,128,128,128,128", 0xFFFF,
                       0xAAAAAAA8},
        ResolutionCase{"-64,128,128,128,128,128,128,128,128,128,128,128,128,128,128,128", 0xFFFF,
                       0xAAAAAAA8},
        // Tiles after the last readable number are stored at 128.
        ResolutionCase{"0,64", 0xFFFE, 0xAAAAAAA4}, ResolutionCase{"", 0xFFFF, 0xAAAAAAAA},
        ResolutionCase{"abc", 0xFFFF, 0xAAAAAAAA},
        ResolutionCase{"0 ,0", 0xFFFE, 0xAAAAAAA8},  // no space may stand before a comma
        ResolutionCase{"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,64", 0x0000, 0x00000000},
        ResolutionCase{"99999999999,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", 0x0001, 0x00000000}));

// The second index picks the row of four tiles, so (3,0) reads tile 3, a 64, and not tile 12.
TEST(CubeSectionTest, TileResolutionReadsEachTilesCode) {
  const std::uint32_t codes = 0x00FFAA55;  // rows of 64, 128, 256 and 512
  EXPECT_EQ(TileResolution(codes, 0, 0), 64);
  EXPECT_EQ(TileResolution(codes, 3, 0), 64);
  EXPECT_EQ(TileResolution(codes, 1, 1), 128);
  EXPECT_EQ(TileResolution(codes, 2, 2), 256);
  EXPECT_EQ(TileResolution(codes, 3, 3), 512);
  EXPECT_EQ(TileResolution(kDefaultResolutionCodes, 2, 3), 128);
}

// Worked: tiles 0, 2, 3, 4, 5 and 15 are nonzero, giving mask 0x803D, so a 1 counts as stored.
// Tile 5's 1 still packs as code 0, and tile 15's 64 puts 01 at bits 30-31, which is 0x40000000.
TEST(CubeSectionTest, PackAndMaskOfNumbers) {
  const int numbers[16] = {64, 0, 256, 512, 128, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64};
  EXPECT_EQ(TileMaskOf(numbers), 0x803D);
  EXPECT_EQ(PackResolutions(numbers), 0x40000231u);
}

}  // namespace
}  // namespace panomix
