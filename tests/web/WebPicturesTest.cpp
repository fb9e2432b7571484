// The pictures and text a web page is made of: tiles as JPEG or PNG, base64, JSON strings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/WebPictures.h"
#include "cli/WebTour.h"
#include "cubefile/CubeFileReader.h"
#include "cubefile/CubeFileTestSupport.h"
#include "cubefile/TileDecoder.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "pixel/ColorKey.h"

namespace panomix::cli {
namespace {

// Smooth shades with a little grain, as photos are: side x side red, green, blue, alpha.
std::vector<std::uint8_t> Picture(int side, std::uint8_t alpha = 255) {
  // Four bytes per pixel; the multiplication is done in size_t so that large sides do not overflow
  // int.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
  std::uint32_t grain = 12345;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      // A linear congruential step from a fixed seed, so equal sides give equal pictures; g lies
      // in -4..4.
      grain = grain * 1103515245u + 12345u;
      const double g = static_cast<double>((grain >> 16) % 9) - 4;
      // Red and green stay within 128 ± 100 ± 4, that is 24..232, and blue within 128 ± 64, so the
      // casts never wrap.
      p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.11) + g);
      p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(y * 0.07) + g);
      p[2] = static_cast<std::uint8_t>(128 + 60 * std::sin((x + 2 * y) * 0.05) + g);
      p[3] = alpha;
    }
  }
  return rgba;
}

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> alpha;  // empty for a picture without
};

// A picture the loader rejects comes back with width 0, which the callers' width checks catch; the
// loaded image is freed only after its pixels are copied.
Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  ImageLoadError why;
  TgaImage* image = LoadImageBytes(std::span<const std::uint8_t>(bytes), nullptr, &why);
  Decoded out;
  if (image == nullptr) return out;
  out.width = image->width;
  out.height = image->height;
  const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
  out.rgb.assign(image->pixels, image->pixels + count * 3);
  if (image->alpha != nullptr) out.alpha.assign(image->alpha, image->alpha + count);
  TgaFree(image);
  return out;
}

// Peak signal-to-noise ratio in decibels over the three colour channels, ignoring alpha; identical
// pictures give 99 so that mse is never divided into. For example, mse 1 gives 10·log10(65025) ≈
// 48.1.
double Psnr(const std::vector<std::uint8_t>& rgba, const std::vector<std::uint8_t>& rgb) {
  double sum = 0;
  const std::size_t count = rgb.size() / 3;
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(rgba[4 * i + c]) - rgb[3 * i + c];
      sum += d * d;
    }
  }
  const double mse = sum / (3.0 * static_cast<double>(count));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(WebPicturesTest, PngKeepsEveryPixelAndItsAlpha) {
  std::vector<std::uint8_t> rgba = Picture(33);
  // One fully transparent pixel and one partly transparent pixel (alpha 17) check that PNG keeps
  // alpha exactly, not only 0 or 255.
  rgba[3] = 0;
  rgba[4 * 40 + 3] = 17;
  std::vector<std::uint8_t> png;
  std::string why;
  ASSERT_TRUE(EncodePngRgba(rgba.data(), 33, png, why)) << why;
  const Decoded back = Decode(png);
  ASSERT_EQ(back.width, 33);
  ASSERT_EQ(back.height, 33);
  ASSERT_EQ(back.alpha.size(), 33u * 33u);
  for (std::size_t i = 0; i < back.alpha.size(); ++i) {
    ASSERT_EQ(back.alpha[i], rgba[4 * i + 3]) << i;
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(back.rgb[3 * i + c], rgba[4 * i + c]) << i;
  }
}

TEST(WebPicturesTest, JpegQualityTradesSizeForFidelity) {
  const std::vector<std::uint8_t> rgba = Picture(128);
  std::string why;
  std::vector<std::uint8_t> low, high;
  ASSERT_TRUE(EncodeJpegRgba(rgba.data(), 128, 40, low, why)) << why;
  ASSERT_TRUE(EncodeJpegRgba(rgba.data(), 128, 95, high, why)) << why;
  // Quality 40 must give fewer bytes and a lower PSNR than 95, and 95 must exceed 35 dB.
  EXPECT_LT(low.size(), high.size());
  const Decoded a = Decode(low), b = Decode(high);
  ASSERT_EQ(a.width, 128);
  ASSERT_EQ(b.width, 128);
  EXPECT_GT(Psnr(rgba, b.rgb), Psnr(rgba, a.rgb));
  EXPECT_GT(Psnr(rgba, b.rgb), 35);
}

TEST(WebPicturesTest, ATileIsTheSmallerPictureAndPngWhereItIsTransparent) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> rgba;
    const char* mime;
  };
  // Every channel is 200, then every fourth byte, the alpha, is set to 255.
  std::vector<std::uint8_t> flat(64 * 64 * 4, 200);
  for (std::size_t i = 3; i < flat.size(); i += 4)
    flat[i] = 255;
  std::vector<std::uint8_t> keyed = Picture(64);
  // A single transparent pixel at index 100 must force PNG even on a photo-like tile.
  keyed[4 * 100 + 3] = 0;
  const Case cases[] = {
      {"a photo-like tile", Picture(64), "image/jpeg"},
      {"a tile of one colour, which PNG writes in a few bytes", flat, "image/png"},
      {"a tile with a transparent pixel", keyed, "image/png"},
  };
  for (const Case& c : cases) {
    EncodedPicture picture;
    std::string why;
    // Each case must decode back to a 64-pixel width whichever format is chosen.
    ASSERT_TRUE(EncodeTilePicture(c.rgba.data(), 64, kDefaultWebQuality, picture, why)) << why;
    EXPECT_STREQ(picture.mime, c.mime) << c.what;
    EXPECT_EQ(Decode(picture.bytes).width, 64) << c.what;
  }
}

TEST(WebPicturesTest, Base64OfEveryLengthOfTail) {
  // A tail of one byte pads with "==", two bytes with "=", and full groups of three with none; the
  // last case checks that high bytes map to "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(Base64(std::vector<std::uint8_t>(text.begin(), text.end())), encoded) << text;
  }
}

TEST(WebPicturesTest, JsonStringsCannotEndTheScriptElementTheyAreIn) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("</script><!--"), "\"\\u003c/script\\u003e\\u003c!--\"");
  EXPECT_EQ(JsonString("tab\there\nline"), "\"tab\\u0009here\\u000aline\"");
  // UTF-8 bytes pass through unescaped.
  EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

TEST(WebPicturesTest, ThePageCarriesTheViewerAndItsDescriptionInline) {
  const std::string description = "{\"cubes\":[]}";
  const std::string page = WebPageHtml("a <b> & c", &description);
  // The title is HTML-escaped, and the description is embedded raw inside the script element with
  // the id panomix-tour-data.
  EXPECT_NE(page.find("<title>a &lt;b&gt; &amp; c</title>"), std::string::npos);
  EXPECT_NE(page.find("id=\"panomix-tour-data\">{\"cubes\":[]}</script>"), std::string::npos);
  EXPECT_NE(page.find(WebViewerScript()), std::string::npos);
  EXPECT_EQ(page.find("<!--panomix:"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos) << "a page that loads nothing from elsewhere";
  // A tile folder's page names the script and the description beside it.
  const std::string folder = WebPageHtml("t", nullptr);
  EXPECT_NE(folder.find("<script src=\"viewer.js\"></script>"), std::string::npos);
  EXPECT_EQ(folder.find("panomix-tour-data"), std::string::npos);
}

// Colour-key pixels reach the browser transparent and black (so that filtering blends in
// no magenta); every other pixel opaque and as stored; the border ring is the resolution
// over the full tile side.
TEST(WebPicturesTest, ColourKeyPixelsBecomeTransparent) {
  test::MapHolder map = test::SixteenColors();
  // An uncompressed 565 tile whose first pixel is set to the colour key and whose second is real
  // black.
  test::CubeHolder cube = test::MakeCube(kFormatUncompressed565);
  test::AddTiles(*cube, 1, 0x0003);
  FaceTiles& tiles = cube->faces[0];
  std::uint8_t* tile0 = tiles.tileData[0];
  // The 16-bit key is written low byte first.
  tile0[0] = kKey565 & 0xFF;
  tile0[1] = kKey565 >> 8;
  tile0[2] = 0x00;  // the next pixel: black, not the key
  tile0[3] = 0x00;
  const std::vector<std::uint8_t> file = test::WriteCubeFile(*map, {{cube.get(), 0}});
  CubeFileReader reader;
  reader.Parse(file);
  ASSERT_TRUE(reader.Valid());
  const CubeFileCube& read = reader.Cubes().front();
  WebTile tile;
  // Decoded for a full tile side of 256, a 64-pixel tile gets a border of 64/256 = 0.25.
  ASSERT_TRUE(DecodeWebTile(reader, read, 1, 0, 256, tile));
  EXPECT_EQ(tile.side, 64);
  EXPECT_DOUBLE_EQ(tile.border, 0.25);
  ASSERT_EQ(tile.rgba.size(), 64u * 64u * 4u);
  // The key pixel becomes 0,0,0,0 and the black pixel 0,0,0,255, so transparency, not colour,
  // tells them apart.
  EXPECT_EQ((std::vector<std::uint8_t>(tile.rgba.begin(), tile.rgba.begin() + 8)),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 255}));
  // Every pixel after the first two is compared with the plain tile decoder's output: it must be
  // opaque, with the same red channel.
  TileDecoder decoder(reader);
  DecodedTile decoded;
  ASSERT_EQ(decoder.DecodeTile(read, 1, 0, decoded), TileState::kPixels);
  for (std::size_t i = 2; i < 64 * 64; ++i) {
    ASSERT_EQ(tile.rgba[4 * i + 3], 255) << i;
    ASSERT_EQ(tile.rgba[4 * i], decoded.rgba[4 * i]) << i;
  }
  // Tile 1 is stored and decodes; tile 2 is not, so DecodeWebTile reports false.
  EXPECT_TRUE(DecodeWebTile(reader, read, 1, 1, 256, tile));
  EXPECT_FALSE(DecodeWebTile(reader, read, 1, 2, 256, tile)) << "a tile that is not stored";
}

}  // namespace
}  // namespace panomix::cli
