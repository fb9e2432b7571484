/*
 * Tests two steps that prepare faces. EnlargeFace splits a face into four blocks per side and
 * gives each block a one-pixel border on every side, taken from the neighbouring block or
 * repeating the face's edge, so 8 becomes 16, 504 becomes 512 and 1016 becomes 1024. StitchSeams
 * rewrites the border lines of faces 1 to 5 from inner lines of the faces they meet, and leaves
 * face 6 alone. Pixels hold running numbers, so a pixel taken from the wrong place shows up.
 */
#include "pipeline/FaceAssembly.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace panomix {
namespace {

// A square face of `side` pixels whose every pixel differs: 3-byte pixels hold a running
// number, 2-byte pixels its low 16 bits.
TgaImage* MakeFace(int side, int bits, std::uint32_t seed = 0, std::size_t extraCapacity = 0) {
  const int p = bits == 16 ? 2 : 3;
  auto* face = static_cast<TgaImage*>(std::calloc(1, sizeof(TgaImage)));
  new (face) TgaImage;
  face->width = face->height = static_cast<std::int16_t>(side);
  face->bitsPerPixel = static_cast<std::uint8_t>(bits);
  // extraCapacity gives the buffer room beyond its pixels, so a test can see whether EnlargeFace
  // reuses that buffer.
  face->pixelCapacity = static_cast<std::uint32_t>(side * side * p + extraCapacity);
  face->pixels = static_cast<std::uint8_t*>(std::malloc(face->pixelCapacity));
  for (int i = 0; i < side * side; ++i) {
    const std::uint32_t v = seed * 100003u + static_cast<std::uint32_t>(i);
    std::memcpy(face->pixels + i * p, &v, p);
  }
  return face;
}

std::uint32_t Pixel(const TgaImage& face, int row, int column) {
  const int p = FacePixelSize(face);
  std::uint32_t v = 0;
  // Copies back the same byte count that MakeFace wrote, so an untouched pixel compares equal to
  // its running number.
  std::memcpy(&v, face.pixels + (static_cast<std::size_t>(row) * face.width + column) * p, p);
  return v;
}

TEST(EnlargeFaceTest, EachBlockGetsTheNeighbouringPixelsAsBorder) {
  TgaImage* face = MakeFace(8, 24);
  ASSERT_EQ(EnlargeFace(face, 4), 1);
  ASSERT_EQ(face->width, 16);
  ASSERT_EQ(face->height, 16);
  // Source columns per output column: s0 s0 s1 s2 | s1 s2 s3 s4 | s3 s4 s5 s6 | s5 s6 s7 s7.
  const int from[16] = {0, 0, 1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6, 7, 7};
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      // With seed 0 the source pixel at (r,c) holds r*8+c, so every output pixel must hold
      // from[row]*8+from[column].
      ASSERT_EQ(Pixel(*face, row, column), static_cast<std::uint32_t>(from[row] * 8 + from[column]))
          << row << "," << column;
    }
  }
  TgaFree(face);
}

TEST(EnlargeFaceTest, FullSizeFaceBordersRepeatTheirNeighbours) {
  for (int bits : {24, 16}) {
    TgaImage* face = MakeFace(1016, bits, 7);
    ASSERT_EQ(EnlargeFace(face, 4), 1);
    ASSERT_EQ(face->width, 1024);
    for (int i : {0, 100, 511, 1023}) {
      EXPECT_EQ(Pixel(*face, i, 0), Pixel(*face, i, 1)) << bits;
      // Column 255 is block 0's right border and column 256 is block 1's left border. Each copies
      // the neighbouring block's nearest inner column, 257 or 254.
      EXPECT_EQ(Pixel(*face, i, 255), Pixel(*face, i, 257)) << bits;
      EXPECT_EQ(Pixel(*face, i, 256), Pixel(*face, i, 254)) << bits;
      EXPECT_EQ(Pixel(*face, i, 1023), Pixel(*face, i, 1022)) << bits;
      EXPECT_EQ(Pixel(*face, 0, i), Pixel(*face, 1, i)) << bits;
      EXPECT_EQ(Pixel(*face, 255, i), Pixel(*face, 257, i)) << bits;
      EXPECT_EQ(Pixel(*face, 1023, i), Pixel(*face, 1022, i)) << bits;
    }
    TgaFree(face);
  }
}

TEST(EnlargeFaceTest, KeepsALargeEnoughBufferAndReplacesASmallOne) {
  // The spare 512*512*3 bytes are more than the enlarged image needs, so the pixels stay in the
  // same buffer.
  TgaImage* roomy = MakeFace(504, 24, 1, 512 * 512 * 3);
  std::uint8_t* before = roomy->pixels;
  ASSERT_EQ(EnlargeFace(roomy, 4), 1);
  EXPECT_EQ(roomy->pixels, before);
  TgaFree(roomy);

  TgaImage* tight = MakeFace(504, 24, 1);
  tight->rowScratch = static_cast<std::uint8_t*>(std::malloc(100));
  tight->rowScratchCapacity = 100;
  ASSERT_EQ(EnlargeFace(tight, 4), 1);
  // Without spare room the buffer is replaced by one sized exactly for 512x512 at 3 bytes. The row
  // scratch is reset to null with zero capacity.
  EXPECT_EQ(tight->pixelCapacity, 512u * 512u * 3u);
  EXPECT_EQ(tight->rowScratch, nullptr);
  EXPECT_EQ(tight->rowScratchCapacity, 0u);
  TgaFree(tight);
}

class StitchSeamsTest : public ::testing::Test {
 protected:
  static constexpr int N = 16;
  void SetUp() override {
    for (int i = 0; i < 6; ++i)
      faces[i] = MakeFace(N, 24, static_cast<std::uint32_t>(i + 1));
    std::memcpy(face6Before, faces[5]->pixels, sizeof face6Before);
    StitchSeams(faces);
  }
  void TearDown() override {
    for (TgaImage* f : faces)
      TgaFree(f);
  }
  const TgaImage& F(int number) const { return *faces[number - 1]; }

  TgaImage* faces[6];
  std::uint8_t face6Before[N * N * 3];
};

TEST_F(StitchSeamsTest, RingNeighboursShareTheirInnerLines) {
  // Left to right around the ring: 2, 1, 4, 3, back to 2. Row 0 is rewritten by the top.
  const int ring[5] = {2, 1, 4, 3, 2};
  for (int i = 0; i < 4; ++i) {
    const TgaImage& a = F(ring[i]);
    const TgaImage& b = F(ring[i + 1]);
    // A face's last column must hold its right neighbour's column 1, and the neighbour's column 0
    // must hold this face's column N-2.
    for (int k = 1; k < N; ++k) {
      EXPECT_EQ(Pixel(a, k, N - 1), Pixel(b, k, 1)) << ring[i] << " row " << k;
      EXPECT_EQ(Pixel(b, k, 0), Pixel(a, k, N - 2)) << ring[i + 1] << " row " << k;
    }
  }
}

TEST_F(StitchSeamsTest, TopFaceMeetsEachRingFaceInItsOrientation) {
  const TgaImage& top = F(5);
  // k runs from 1 to N-2, leaving out the corners. Faces 3 and 4 meet the top face reversed, hence
  // the N-1-k indices.
  for (int k = 1; k < N - 1; ++k) {
    EXPECT_EQ(Pixel(top, N - 1, k), Pixel(F(1), 1, k)) << k;  // bottom edge, face 1
    EXPECT_EQ(Pixel(F(1), 0, k), Pixel(top, N - 2, k)) << k;
    EXPECT_EQ(Pixel(F(2), 0, k), Pixel(top, k, 1)) << k;              // left edge, face 2
    EXPECT_EQ(Pixel(F(4), 0, k), Pixel(top, N - 1 - k, N - 2)) << k;  // right edge, face 4
    EXPECT_EQ(Pixel(top, 0, k), Pixel(F(3), 1, N - 1 - k)) << k;      // top edge, face 3
    EXPECT_EQ(Pixel(F(3), 0, k), Pixel(top, 1, N - 1 - k)) << k;
  }
}

TEST_F(StitchSeamsTest, BottomFaceIsUntouched) {
  EXPECT_EQ(std::memcmp(face6Before, faces[5]->pixels, sizeof face6Before), 0);
}

}  // namespace
}  // namespace panomix
