// PNG files encoded in bands, read back by libpng: every filter, every way of matching and
// bands from one row to the whole picture give the same pixels, and the bands are joined
// into one stream that libpng's checks (chunk CRCs, the stream's Adler-32) accept.
#include "cli/PngEncode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cli/PictureWrite.h"
#include "platform/WorkerPool.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

// Smooth ramps with noise on top and a flat block: runs, matches far back and values that
// each filter predicts differently, and wraps around 255 in the filtered bytes.
std::vector<std::uint8_t> Picture(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 random(99);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool flat = x < width / 3 && y < height / 2;
      p[0] = static_cast<std::uint8_t>(flat ? 200 : x * 7 + (random() & 15));
      p[1] = static_cast<std::uint8_t>(flat ? 10 : y * 5);
      p[2] = static_cast<std::uint8_t>(flat ? 250 : (x ^ y) + (random() & 3));
    }
  }
  return rgb;
}

std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& rgb, int width, int height,
                                 const PngSettings& settings) {
  PngEncoding encoding;
  std::string why;
  EXPECT_TRUE(encoding.Plan(rgb.data(), width, height, settings, why)) << why;
  for (std::size_t band = 0; band < encoding.Bands(); ++band)
    EXPECT_TRUE(encoding.EncodeBand(band, why)) << why;
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(encoding.WriteTo(file));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// The pixels libpng reads from `png`, or nothing with the reason in `why`.
std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& png, int& width, int& height,
                                 std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    why = image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    why = image.message;
    return {};
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

struct EncodeCase {
  const char* name;
  int width, height;
  PngSettings settings;
};

TEST(PngEncodeTest, EverySettingGivesBackThePixels) {
  const EncodeCase cases[] = {
      {"one pixel", 1, 1, {}},
      {"default settings in many bands", 97, 61, {.bandBytes = 2000}},
      {"a band per row", 33, 20, {.bandBytes = 1}},
      {"one band", 64, 64, {.bandBytes = 1 << 20}},
      {"bands shorter than the window", 300, 100, {.bandBytes = 8000}},
      {"no filter", 50, 30, {.level = 6, .filter = PngRowFilter::kNone, .bandBytes = 1000}},
      {"sub", 50, 30, {.level = 6, .filter = PngRowFilter::kSub, .bandBytes = 1000}},
      {"up", 50, 30, {.level = 6, .filter = PngRowFilter::kUp, .bandBytes = 1000}},
      {"average", 50, 30, {.level = 6, .filter = PngRowFilter::kAverage, .bandBytes = 1000}},
      {"paeth", 50, 30, {.level = 6, .filter = PngRowFilter::kPaeth, .bandBytes = 1000}},
      {"stored", 40, 40, {.level = 0, .filter = PngRowFilter::kPaeth, .bandBytes = 500}},
      {"hardest matching",
       40,
       40,
       {.level = 9, .matching = PngMatching::kFiltered, .bandBytes = 500}},
      {"zlib's default matching",
       200,
       90,
       {.level = 1, .matching = PngMatching::kDefault, .bandBytes = 4000}},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> rgb = Picture(c.width, c.height);
    int width = 0, height = 0;
    std::string why;
    const std::vector<std::uint8_t> decoded =
        Decode(Encode(rgb, c.width, c.height, c.settings), width, height, why);
    ASSERT_FALSE(decoded.empty()) << why;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_TRUE(decoded == rgb);
  }
}

// A band carries on from the 32 KiB before it: cut into 64 bands it compresses nearly as well
// as in one piece, where bands that started afresh lose every match across the cut.
TEST(PngEncodeTest, BandsCompressAsWellAsOnePiece) {
  // Eight noisy rows repeated: every later row matches one 8 rows up.
  constexpr int kWidth = 512, kHeight = 256;
  const std::vector<std::uint8_t> rows = Picture(kWidth, 8);
  std::vector<std::uint8_t> rgb;
  while (rgb.size() < static_cast<std::size_t>(kWidth) * kHeight * 3)
    rgb.insert(rgb.end(), rows.begin(), rows.end());
  const PngSettings whole{.level = 6,
                          .filter = PngRowFilter::kNone,
                          .matching = PngMatching::kDefault,
                          .bandBytes = 1 << 24};
  PngSettings banded = whole;
  banded.bandBytes = kWidth * 3 * 4;  // 64 bands
  const std::size_t oneSize = Encode(rgb, kWidth, kHeight, whole).size();
  const std::size_t bandSize = Encode(rgb, kWidth, kHeight, banded).size();
  EXPECT_LT(bandSize, oneSize + oneSize / 2) << oneSize;
}

TEST(PngEncodeTest, RefusesPicturesWithoutPixels) {
  const std::uint8_t pixel[3] = {1, 2, 3};
  for (const auto& [width, height] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 5}}) {
    PngEncoding encoding;
    std::string why;
    EXPECT_FALSE(encoding.Plan(pixel, width, height, DefaultPngSettings(), why));
    EXPECT_EQ(why, "an image needs at least one pixel");
  }
}

// Pictures are written in the order given and each is reported; a picture that cannot be
// written stops the rest only when the caller says so.
TEST(PngEncodeTest, WritePicturesReportsEachInOrder) {
  test::TempDir dir;
  const std::vector<std::uint8_t> rgb = Picture(40, 30);
  const std::vector<PictureFile> files = {
      {dir / "a.png", rgb.data(), 40, 30},
      {dir / "missing/b.png", rgb.data(), 40, 30},
      {dir / "c.png", rgb.data(), 40, 30},
      {dir / "d.png", rgb.data(), 0, 30},
  };
  WorkerPool pool(3);
  for (const PictureFormat format : {PictureFormat::kPng, PictureFormat::kTga}) {
    for (const bool goOn : {true, false}) {
      SCOPED_TRACE(testing::Message() << Extension(format) << (goOn ? " going on" : " stopping"));
      std::vector<std::size_t> reported;
      std::vector<std::string> reasons;
      WritePictures(pool, format, files, [&](std::size_t index, const std::string& why) {
        reported.push_back(index);
        reasons.push_back(why);
        return why.empty() || goOn;
      });
      const std::vector<std::size_t> expected =
          goOn ? std::vector<std::size_t>{0, 1, 2, 3} : std::vector<std::size_t>{0, 1};
      ASSERT_EQ(reported, expected);
      EXPECT_EQ(reasons[0], "");
      EXPECT_NE(reasons[1], "");
      EXPECT_EQ(test::FileExists(dir / "c.png"), goOn);
      if (goOn) {
        EXPECT_NE(reasons[3], "");
      }
      std::remove((dir / "a.png").c_str());
      std::remove((dir / "c.png").c_str());
    }
  }
}

}  // namespace
}  // namespace panomix::cli
