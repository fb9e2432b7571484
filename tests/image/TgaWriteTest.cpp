/*
 * Checks the TGA writers against the exact bytes they produce: TgaWrite24 and TgaWrite16 for raw
 * pixel planes, and TgaWriteImage for a loaded record. Each test writes into a TempDir, reads the
 * file back with ReadFileBytes and compares it with an 18-byte header built by HeaderBytes
 * followed by the expected pixel bytes. The writers return 1 when they write and 0 when they
 * refuse, reporting the reason through an optional TgaRefusal pointer. The last test also holds
 * each refusal to leaving no file behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "TgaTestSupport.h"
#include "foundation/Endian.h"
#include "image/Tga.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

// Only size and depth are set; every other field keeps its TgaHeaderFields default, which is what
// the raw-plane writers are expected to emit.
Bytes Header(std::uint16_t width, std::uint16_t height, std::uint8_t bits) {
  TgaHeaderFields header;
  header.width = width;
  header.height = height;
  header.bitsPerPixel = bits;
  return HeaderBytes(header);
}

// Drops the 18-byte header so the pixel data can be compared on its own.
Bytes PixelBytes(const Bytes& file) {
  return Bytes(file.begin() + 18, file.end());
}

TEST(TgaWriteTest, Writes24BitPixelsAsBlueGreenRed) {
  TempDir dir;
  const std::string path = dir / "out.tga";
  const std::uint8_t pixels[] = {0x30, 0x20, 0x10, 0x01, 0x02, 0x03};
  ASSERT_EQ(TgaWrite24(pixels, 2, 1, 0, path.c_str()), 1);
  Bytes expected = Header(2, 1, 24);
  // Each pixel's three bytes come out reversed: 30,20,10 is written as 10,20,30 and 01,02,03 as
  // 03,02,01.
  expected.insert(expected.end(), {0x10, 0x20, 0x30, 0x03, 0x02, 0x01});
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(TgaWriteTest, Writes16BitWordsAs555) {
  // as565 is the input read as 5-6-5 and repacked as 5-5-5: red shifted down one place, the top
  // five of the six green bits, blue unchanged. So 0x0841 (red 1, green 1, blue 1) gives 0x0421,
  // and 0x0020 loses its lone low green bit and becomes 0.
  struct Case {
    std::uint16_t in;
    std::uint16_t as565;  // written with any green mask but 0x3E0
    std::uint16_t as555;  // written with green mask 0x3E0
  };
  const Case cases[] = {
      {0xFFFF, 0x7FFF, 0xFFFF}, {0x0020, 0x0000, 0x0020}, {0x07E0, 0x03E0, 0x07E0},
      {0xF800, 0x7C00, 0xF800}, {0x001F, 0x001F, 0x001F}, {0x8001, 0x4001, 0x8001},
      {0x0841, 0x0421, 0x0841},
  };
  std::vector<std::uint16_t> words;
  for (const Case& c : cases)
    words.push_back(c.in);
  const int width = static_cast<int>(words.size());
  TempDir dir;
  // All three masks write to one path, so each write replaces the file the previous mask left.
  for (std::uint32_t mask : {0x7E0u, 0x3E0u, 0u}) {
    SCOPED_TRACE(mask);
    const std::string path = dir / "out.tga";
    ASSERT_EQ(TgaWrite16(words.data(), width, 1, 0, mask, path.c_str()), 1);
    const Bytes file = ReadFileBytes(path);
    // Checked before the loop so that the indexing below stays inside the file.
    ASSERT_EQ(file.size(), 18 + words.size() * 2);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18),
              Header(static_cast<std::uint16_t>(width), 1, 16));
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Words are read back little-endian, the byte order the 16-bit writer stores.
      EXPECT_EQ(LoadLE16(&file[18 + i * 2]), mask == 0x3E0 ? cases[i].as555 : cases[i].as565)
          << "word " << std::hex << cases[i].in;
    }
  }
}

// Row y starts y * (pitch in whole pixels) pixels into the plane; pitch 0 packs the rows.
TEST(TgaWriteTest, PitchChoosesWhereRowsStart) {
  // pitch is the row stride in bytes handed to the writer, and pitchPixels the whole-pixel stride
  // the test expects it to become. 12 bytes at 3 per pixel give 4, 16 give 5 (the leftover byte is
  // dropped), 9 at 2 per pixel give 4, and 0 gives the width.
  struct Case {
    int bits;
    int width;
    int height;
    int pitch;
    int pitchPixels;
  };
  const Case cases[] = {
      {24, 3, 3, 12, 4}, {24, 3, 3, 16, 5}, {24, 3, 3, 0, 3},
      {16, 3, 3, 9, 4},  {16, 3, 2, 0, 3},  {16, 2, 2, 4, 2},
  };
  TempDir dir;
  const std::string path = dir / "out.tga";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, pitch " << c.pitch);
    const std::size_t pixelBytes = c.bits == 16 ? 2 : 3;
    // 64 pixels cover the farthest read, which is row 2 at the 5-pixel pitch ending at pixel 13.
    // Every byte holds its own index (all below 256 here), so a row taken from the wrong place
    // shows as wrong values.
    Bytes plane(64 * pixelBytes);
    for (std::size_t i = 0; i < plane.size(); ++i)
      plane[i] = static_cast<std::uint8_t>(i);
    const int written =
        c.bits == 16 ? TgaWrite16(plane.data(), c.width, c.height, c.pitch, 0x3E0, path.c_str())
                     : TgaWrite24(plane.data(), c.width, c.height, c.pitch, path.c_str());
    ASSERT_EQ(written, 1);
    Bytes expected;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t* p = &plane[(y * c.pitchPixels + x) * pixelBytes];
        if (c.bits == 16) {
          // 16-bit pixels are copied as they are, since mask 0x3E0 leaves the words unchanged.
          expected.insert(expected.end(), {p[0], p[1]});
        } else {
          // 24-bit pixels get the same byte reversal as in the two-pixel test.
          expected.insert(expected.end(), {p[2], p[1], p[0]});
        }
      }
    }
    EXPECT_EQ(PixelBytes(ReadFileBytes(path)), expected);
  }
}

// A record loaded from a run-length file with an image ID and a colour map is written as
// the uncompressed data it holds, with a header that says so.
TEST(TgaWriteTest, HeaderDescribesTheDataWritten) {
  // A run-length (type 10) file carrying a 2-byte image ID, a one-entry 24-bit colour map and an x
  // origin of 7.
  TgaHeaderFields header;
  header.idLength = 2;
  header.colorMapType = 1;
  header.colorMapLength = 1;
  header.colorMapEntryBits = 24;
  header.imageType = 10;
  header.xOrigin = 7;
  header.width = 3;
  header.height = 2;
  header.bitsPerPixel = 32;
  header.descriptor = 0x08;
  const Picture picture = MakePicture(3, 2, 32, 1);
  // The two ID bytes, then the three bytes of the single 24-bit colour-map entry; the run-length
  // pixels are appended next.
  Bytes rest = {'i', 'd', 9, 9, 9};
  const Bytes rle = EncodeRunLength(picture, true);
  rest.insert(rest.end(), rle.begin(), rle.end());
  TgaPtr image(LoadBytes(MakeTga(header, rest), StreamKind::kSeekable, nullptr, nullptr));
  ASSERT_NE(image, nullptr);

  TempDir dir;
  const std::string path = dir / "out.tga";
  // TgaWriteImage takes the output path from the record's name field.
  std::strcpy(image->name, path.c_str());
  ASSERT_EQ(TgaWriteImage(image.get(), 0, 0), 1);
  EXPECT_EQ(image->descriptor, 0x20);

  // Only the origin, size and depth carry over. The ID length, colour-map fields and image type
  // stay at their defaults, so the file holds neither the ID nor the map, and plain pixel data
  // follows the header.
  TgaHeaderFields written;
  written.xOrigin = 7;
  written.width = 3;
  written.height = 2;
  written.bitsPerPixel = 32;
  Bytes expected = HeaderBytes(written);
  // 3 x 2 = 6 pixels, in the order FilePixel gives them.
  for (std::size_t i = 0; i < 6; ++i) {
    const Bytes pixel = picture.FilePixel(i);
    expected.insert(expected.end(), pixel.begin(), pixel.end());
  }
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(TgaWriteTest, RefusesWhatItCannotWriteWhole) {
  TempDir dir;
  const std::uint8_t rgb[12] = {};
  const std::uint8_t none[1] = {};
  std::uint8_t onePixel[3] = {};
  // The directory, a separator and the filler come to exactly 127 characters; one character more
  // is the first length refused.
  const std::string longest = dir / std::string(126 - dir.Path().size(), 'n');
  ASSERT_EQ(longest.size(), 127u);

  struct Case {
    const char* what;
    std::function<int(TgaRefusal*)> write;
    TgaRefusal why;
    std::string path;  // a file that must not have been created
  };
  const Case cases[] = {
      {"path of 128 characters",
       [&](TgaRefusal* why) { return TgaWrite24(rgb, 2, 2, 0, (longest + "x").c_str(), why); },
       TgaRefusal::kPathTooLong, longest + "x"},
      {"folder that does not exist",
       [&](TgaRefusal* why) {
         // Creation fails in the missing folder; the path is left empty because there is no file
         // to look for.
         return TgaWrite24(rgb, 2, 2, 0, (dir / "no/such.tga").c_str(), why);
       },
       TgaRefusal::kCannotCreate, ""},
      {"zero width",
       [&](TgaRefusal* why) { return TgaWrite16(rgb, 0, 2, 0, 0, (dir / "a.tga").c_str(), why); },
       TgaRefusal::kEmptyImage, dir / "a.tga"},
      {"width beyond 32767",
       [&](TgaRefusal* why) { return TgaWrite24(none, 40000, 1, 0, (dir / "b.tga").c_str(), why); },
       TgaRefusal::kImageTooLarge, dir / "b.tga"},
      {"negative pitch",
       [&](TgaRefusal* why) { return TgaWrite24(rgb, 2, 2, -6, (dir / "c.tga").c_str(), why); },
       TgaRefusal::kBadPitch, dir / "c.tga"},
      {"32 bits without alpha",
       [&](TgaRefusal* why) {
         // A 32-bit record with only its colour pixels set.
         TgaImage image;
         image.width = image.height = 1;
         image.bitsPerPixel = 32;
         image.pixels = onePixel;
         std::strcpy(image.name, (dir / "d.tga").c_str());
         return TgaWriteImage(&image, 0, 0, why);
       },
       TgaRefusal::kMissingPlane, dir / "d.tga"},
      {"a device that is full",
       [&](TgaRefusal* why) {
         // Where /dev/full is absent, the case returns 0 itself and expects kNone, so it passes
         // without writing.
         return FileExists("/dev/full") ? TgaWrite24(rgb, 2, 2, 0, "/dev/full", why) : 0;
       },
       FileExists("/dev/full") ? TgaRefusal::kWriteFailed : TgaRefusal::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TgaRefusal why = TgaRefusal::kNone;
    EXPECT_EQ(c.write(&why), 0);
    EXPECT_EQ(why, c.why) << TgaRefusalText(why);
    // An empty path skips the check that no file was created.
    if (!c.path.empty()) {
      EXPECT_FALSE(FileExists(c.path));
    }
  }

  // The longest path that fits is written.
  TgaRefusal why = TgaRefusal::kNone;
  // 127 characters are accepted, and loading the file back gives a record whose name holds the
  // whole path.
  EXPECT_EQ(TgaWrite24(rgb, 2, 2, 0, longest.c_str(), &why), 1) << TgaRefusalText(why);
  TgaPtr back(TgaLoadFile(longest.c_str(), nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back->name), longest);
}

}  // namespace
}  // namespace panomix::test
