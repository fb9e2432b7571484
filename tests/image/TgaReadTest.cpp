/*
 * Tests the TGA reader against files built in memory from a header struct and generated pictures.
 * Most loads go through LoadBytes as either a seekable or an unseekable stream, and many are run
 * both ways, since the two kinds check a file's end by different means. The cases cover refused
 * headers, the byte order of the stored planes, row order, run-length packets at and past their
 * limits, and cuts at every length with the part that was cut named. They also cover where the
 * stream is left after a load, skipped ID and colour-map blocks, streams that throw, record
 * naming, and header-only reads. Several cases hand back an existing record as the reuse argument
 * and check what the load does to it on success and on failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "TgaTestSupport.h"
#include "image/Tga.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

// Checks that loop over this array run once per stream kind.
constexpr StreamKind kBothKinds[] = {StreamKind::kSeekable, StreamKind::kUnseekable};

// Each case changes one field of an otherwise loadable 2x2 header, and the 16 pixel bytes are
// enough for any depth tried, so only that field can cause the refusal. The header-only read and
// the full load must give the same reason.
TEST(TgaReadTest, RefusesHeadersItDoesNotRead) {
  struct Case {
    const char* what;
    std::function<void(TgaHeaderFields&)> change;
    TgaRefusal why;
  };
  const Case cases[] = {
      {"colour-mapped", [](auto& h) { h.imageType = 1; }, TgaRefusal::kBadImageType},
      {"grey", [](auto& h) { h.imageType = 3; }, TgaRefusal::kBadImageType},
      {"run-length colour-mapped", [](auto& h) { h.imageType = 9; }, TgaRefusal::kBadImageType},
      {"run-length grey", [](auto& h) { h.imageType = 11; }, TgaRefusal::kBadImageType},
      {"no image data", [](auto& h) { h.imageType = 0; }, TgaRefusal::kBadImageType},
      {"8 bits", [](auto& h) { h.bitsPerPixel = 8; }, TgaRefusal::kBadDepth},
      {"15 bits", [](auto& h) { h.bitsPerPixel = 15; }, TgaRefusal::kBadDepth},
      {"zero width", [](auto& h) { h.width = 0; }, TgaRefusal::kEmptyImage},
      {"zero height", [](auto& h) { h.height = 0; }, TgaRefusal::kEmptyImage},
      {"width 32768", [](auto& h) { h.width = 0x8000; }, TgaRefusal::kImageTooLarge},
      {"height 65535", [](auto& h) { h.height = 0xFFFF; }, TgaRefusal::kImageTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With width and height 2, 32768 is the first width refused and 65535 the largest height a
    // 16-bit field can hold.
    TgaHeaderFields header;
    header.width = 2;
    header.height = 2;
    c.change(header);
    const Bytes file = MakeTga(header, Bytes(4 * 2 * 2, 0x55));
    TgaRefusal why = TgaRefusal::kNone;
    std::istringstream stream = SeekableStream(file);
    EXPECT_EQ(TgaReadHeader(stream, nullptr, &why), nullptr);
    EXPECT_EQ(why, c.why) << TgaRefusalText(why);
    why = TgaRefusal::kNone;
    EXPECT_EQ(LoadBytes(file, StreamKind::kSeekable, nullptr, &why), nullptr);
    EXPECT_EQ(why, c.why) << TgaRefusalText(why);
  }
}

// The file's blue, green, red becomes red, green, blue; a 32-bit file's fourth byte goes to
// the alpha plane; 16-bit words are kept as stored, bit 15 included.
TEST(TgaReadTest, StoresPixelsInPlaneOrder) {
  struct Case {
    std::uint8_t bits;
    Bytes filePixels;
    Bytes plane;
    Bytes alpha;
  };
  // For 24 bits, file bytes 10 20 30 become plane bytes 30 20 10. For 32 bits the fourth byte of
  // each pixel, 40, goes to alpha. The 16-bit word 0xFC1F has bit 15 set and is still copied
  // unchanged.
  const Case cases[] = {
      {24, {0x10, 0x20, 0x30, 0x01, 0x02, 0x03}, {0x30, 0x20, 0x10, 0x03, 0x02, 0x01}, {}},
      {32,
       {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04},
       {0x30, 0x20, 0x10, 0x03, 0x02, 0x01},
       {0x40, 0x04}},
      {16, {0x1F, 0xFC, 0xE0, 0x03}, {0x1F, 0xFC, 0xE0, 0x03}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TgaHeaderFields header;
    header.width = 2;
    header.bitsPerPixel = c.bits;
    TgaPtr image(LoadBytes(MakeTga(header, c.filePixels), StreamKind::kSeekable, nullptr, nullptr));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PlaneOf(*image), c.plane);
    EXPECT_EQ(AlphaOf(*image), c.alpha);
    // Bit 15 of a 16-bit word never produces an alpha plane.
    if (c.bits == 16) {
      EXPECT_EQ(image->alpha, nullptr);
    }
  }
}

// Bottom-up and top-down files, uncompressed or run-length, of every depth and of heights
// around the middle-row cases, all give the same top-first plane. The pictures are 5 pixels
// wide, so their long runs cross row ends.
TEST(TgaReadTest, EveryEncodingGivesTheTopFirstPlane) {
  // The seed 100 * bits + height gives each picture its own content, e.g. 2403 for 24 bits and
  // height 3; an unseekable stream makes the decoders find the end themselves.
  for (int bits : {16, 24, 32}) {
    for (int height : {1, 2, 3, 4, 7}) {
      const Picture picture = MakePicture(5, height, bits, 100 * bits + height);
      for (bool runLength : {false, true}) {
        for (bool bottomUp : {false, true}) {
          SCOPED_TRACE(testing::Message() << bits << " bits, height " << height
                                          << (runLength ? ", run-length" : ", uncompressed")
                                          << (bottomUp ? ", bottom-up" : ", top-down"));
          const Bytes file = MakePictureFile(picture, runLength, bottomUp);
          TgaRefusal why = TgaRefusal::kNone;
          TgaPtr image(LoadBytes(file, StreamKind::kUnseekable, nullptr, &why));
          ASSERT_NE(image, nullptr) << TgaRefusalText(why);
          EXPECT_EQ(image->descriptor & 0x20, 0x20);
          EXPECT_EQ(PlaneOf(*image), picture.plane);
          EXPECT_EQ(AlphaOf(*image), picture.alpha);
        }
      }
    }
  }
}

// A packet byte with the top bit set is a run and otherwise a raw packet, of (low 7 bits) + 1
// pixels. So 0xFF is a run of 128, 0x80 a run of 1, 0x00 one raw pixel and 0x7F 128 raw pixels:
// 258 pixels in all, the width of this one-row image.
TEST(TgaReadTest, PacketLengthsAtTheirLimits) {
  const Bytes a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9};
  Bytes data;
  const auto append = [&](std::initializer_list<Bytes> parts) {
    for (const Bytes& part : parts)
      data.insert(data.end(), part.begin(), part.end());
  };
  // 0xFF: a run of 128; 0x80: a run of 1; 0x00: one raw pixel; 0x7F: 128 raw pixels.
  append({{0xFF}, a, {0x80}, b, {0x00}, c, {0x7F}});
  Bytes expected;
  for (int i = 0; i < 128; ++i)
    expected.insert(expected.end(), {3, 2, 1});
  expected.insert(expected.end(), {6, 5, 4, 9, 8, 7});
  // Each of the 128 raw pixels differs (i, i+1, i+2), so a skipped or repeated pixel shows; the
  // plane holds them reversed into red, green, blue.
  for (int i = 0; i < 128; ++i) {
    const std::uint8_t v = static_cast<std::uint8_t>(i);
    append({{v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2)}});
    expected.insert(expected.end(),
                    {static_cast<std::uint8_t>(v + 2), static_cast<std::uint8_t>(v + 1), v});
  }
  TgaHeaderFields header;
  header.imageType = 10;
  header.width = 258;
  TgaPtr image(LoadBytes(MakeTga(header, data), StreamKind::kUnseekable, nullptr, nullptr));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(PlaneOf(*image), expected);
}

// A packet that reaches past the last pixel refuses the load, and nothing lands beyond the
// plane: the rest of a larger buffer handed back keeps what it held.
TEST(TgaReadTest, RefusesPacketPastThePlaneWithoutWritingBeyondIt) {
  // The target is 3 pixels (width 3, one row). Traced: runs of 2 then 2 make 4; raw 2 then 2 make
  // 4; a first run makes 128; 32-bit runs of 1 then 3 make 4; 16-bit raw 1 then 128 make 129. Each
  // packet starts inside the plane and ends past it.
  struct Case {
    const char* what;
    std::uint8_t bits;
    Bytes packets;
  };
  const Case cases[] = {
      {"run after a fitting run", 24, {0x81, 1, 2, 3, 0x81, 4, 5, 6}},
      {"raw after a fitting raw", 24, {0x01, 1, 2, 3, 4, 5, 6, 0x01, 1, 2, 3, 4, 5, 6}},
      {"first run of 128", 24, {0xFF, 1, 2, 3}},
      {"32-bit run", 32, {0x80, 1, 2, 3, 4, 0x82, 5, 6, 7, 8}},
      {"16-bit raw", 16, {0x00, 1, 2, 0x7F, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A 64x4 image is loaded first, so the record handed back has a plane far larger than the
    // 3-pixel target, and its old bytes are kept to compare.
    const Picture big = MakePicture(64, 4, c.bits, 7);
    TgaPtr record(
        LoadBytes(MakePictureFile(big, false, false), StreamKind::kSeekable, nullptr, nullptr));
    ASSERT_NE(record, nullptr);
    const std::uint8_t* pixels = record->pixels;
    const Bytes planeBefore = PlaneOf(*record);
    const Bytes alphaBefore = AlphaOf(*record);

    TgaHeaderFields header;
    header.imageType = 10;
    header.width = 3;
    header.bitsPerPixel = c.bits;
    Bytes packets = c.packets;
    packets.resize(packets.size() + 600, 0);  // so that only the packet length can stop it
    TgaRefusal why = TgaRefusal::kNone;
    EXPECT_EQ(LoadBytes(MakeTga(header, packets), StreamKind::kUnseekable, record.get(), &why),
              nullptr);
    EXPECT_EQ(why, TgaRefusal::kPacketPastPlane) << TgaRefusalText(why);
    // The buffer is reused, not replaced, which the byte comparison below depends on.
    ASSERT_EQ(record->pixels, pixels);
    // The 3 target pixels take 6 bytes at 16 bits and 9 otherwise; every byte after them, and
    // every alpha byte after the third, must still hold the large picture's values.
    const std::size_t planeBytes = 3 * (c.bits == 16 ? 2 : 3);
    EXPECT_TRUE(std::equal(planeBefore.begin() + planeBytes, planeBefore.end(),
                           record->pixels + planeBytes));
    if (c.bits == 32) {
      EXPECT_TRUE(std::equal(alphaBefore.begin() + 3, alphaBefore.end(), record->alpha + 3));
    }
  }
}

// Files cut at every length: whatever lies before the end of the pixel data is refused,
// with the reason naming the part that was cut; from the end of the pixel data on, the
// load succeeds. Unseekable streams exercise the decoders' own end checks, seekable
// ones the check against the stream's size.
TEST(TgaReadTest, FileCutAtEveryLengthIsRefused) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // A 3-byte ID, then two 24-bit map entries (6 bytes), then run-length 32-bit pixels: the header
  // ends at 18, the ID at 21 and the map at 27.
  TgaHeaderFields withBlocks;
  withBlocks.idLength = 3;
  withBlocks.colorMapType = 1;
  withBlocks.colorMapLength = 2;
  withBlocks.colorMapEntryBits = 24;
  withBlocks.imageType = 10;
  withBlocks.width = 5;
  withBlocks.height = 3;
  withBlocks.bitsPerPixel = 32;
  withBlocks.descriptor = 0;
  const Picture picture = MakePicture(5, 3, 32, 11);
  Bytes blocks = {'i', 'd', '!', 1, 2, 3, 4, 5, 6};
  const Bytes rle = EncodeRunLength(picture, true);
  blocks.insert(blocks.end(), rle.begin(), rle.end());
  const Case cases[] = {
      {"run-length with image ID and colour map", MakeTga(withBlocks, blocks)},
      {"uncompressed 24 bits with image ID",
       ReadFileBytes(TestDataPath("tga/im_rose_raw24_bl_id.tga"))},
      {"run-length 32 bits across rows", ReadFileBytes(TestDataPath("tga/imagers_top_left.tga"))},
      {"run-length 16 bits", ReadFileBytes(TestDataPath("tga/im_rose_rle16_bl.tga"))},
      {"16 bits with colour map", ReadFileBytes(TestDataPath("tga/imagers_b5-unused-cmap.tga"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream whole = SeekableStream(c.file);
    TgaPtr full(TgaLoadStream(whole, nullptr));
    ASSERT_NE(full, nullptr);
    // The end of the pixel data is where a full load leaves the stream, which the test below
    // checks stops right after the pixels; bytes after it, such as a footer, may be cut away.
    const std::size_t pixelsEnd = static_cast<std::size_t>(whole.tellg());
    // Map entries round up to whole bytes, e.g. 15 bits take 2; a map type other than 1 adds
    // nothing.
    const std::size_t idEnd = 18 + full->idLength;
    const std::size_t mapEnd =
        idEnd +
        (full->colorMapType == 1 ? full->colorMapLength * ((full->colorMapEntryBits + 7) / 8) : 0);

    for (StreamKind kind : kBothKinds) {
      SCOPED_TRACE(StreamKindName(kind));
      // A record from a full load, handed back on odd lengths so refusals also run against a
      // record that already holds a plane.
      TgaPtr reuse(LoadBytes(c.file, StreamKind::kSeekable, nullptr, nullptr));
      for (std::size_t length = 0; length <= c.file.size(); ++length) {
        const Bytes cut(c.file.begin(), c.file.begin() + length);
        // The expected reason is the section the cut falls in. With the first case, 20 bytes is
        // inside the ID, 25 inside the map, and 30 inside the pixels.
        const TgaRefusal expected = length < 18          ? TgaRefusal::kTruncatedHeader
                                    : length < idEnd     ? TgaRefusal::kTruncatedImageId
                                    : length < mapEnd    ? TgaRefusal::kTruncatedColorMap
                                    : length < pixelsEnd ? TgaRefusal::kTruncatedPixels
                                                         : TgaRefusal::kNone;
        TgaRefusal why = TgaRefusal::kNone;
        // Alternate between new records and one handed back after failures.
        TgaImage* given = length % 2 ? reuse.get() : nullptr;
        TgaImage* image = LoadBytes(cut, kind, given, &why);
        ASSERT_EQ(why, expected) << "cut at " << length << ": " << TgaRefusalText(why);
        ASSERT_EQ(image != nullptr, expected == TgaRefusal::kNone) << "cut at " << length;
        if (image) {
          EXPECT_EQ(PlaneOf(*image), PlaneOf(*full));
          // A new record from an even length is freed here; the reused one stays owned by reuse.
          if (image != reuse.get()) TgaFree(image);
        }
      }
    }
  }
}

// A load from a stream consumes the pixel data and nothing more, so images can follow
// each other in one stream.
TEST(TgaReadTest, StreamStopsRightAfterThePixelData) {
  // Two images back to back, the first bottom-up and the second top-down, followed by one marker
  // byte.
  const Picture first = MakePicture(9, 4, 24, 1);
  const Picture second = MakePicture(3, 5, 32, 2);
  for (bool runLength : {false, true}) {
    Bytes bytes = MakePictureFile(first, runLength, true);
    const Bytes next = MakePictureFile(second, runLength, false);
    bytes.insert(bytes.end(), next.begin(), next.end());
    bytes.push_back(0xA5);
    for (StreamKind kind : kBothKinds) {
      SCOPED_TRACE(testing::Message() << StreamKindName(kind) << (runLength ? ", run-length" : ""));
      std::istringstream seekable = SeekableStream(bytes);
      UnseekableStream unseekable(bytes);
      // Both kinds read the same bytes, so any difference comes from how each stream is read.
      std::istream& stream = kind == StreamKind::kSeekable ? static_cast<std::istream&>(seekable)
                                                           : unseekable.Stream();
      TgaPtr a(TgaLoadStream(stream, nullptr));
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(PlaneOf(*a), first.plane);
      TgaPtr b(TgaLoadStream(stream, nullptr));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(PlaneOf(*b), second.plane);
      EXPECT_EQ(AlphaOf(*b), second.alpha);
      // The marker and then end-of-file prove that neither load read past its own pixels.
      EXPECT_EQ(stream.get(), 0xA5);
      EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    }
  }
}

// The image ID and a colour-map block (entries of 15 to 32 bits) are skipped where they
// lie; a colour-map size given without a colour map (type 0) takes no bytes.
TEST(TgaReadTest, SkipsImageIdAndColorMapBlocks) {
  // blockBytes is the ID length plus entries times bytes per entry: 3 x 2 = 6 for 15 bits, 2 + 6 =
  // 8 for 16 bits with an ID, 4 x 3 = 12 and 2 x 4 = 8. With map type 0 it is 0, despite a length
  // of 9.
  struct Case {
    const char* what;
    std::uint8_t idLength;
    std::uint8_t mapType;
    std::uint16_t mapLength;
    std::uint8_t entryBits;
    std::size_t blockBytes;
  };
  const Case cases[] = {
      {"image ID only", 7, 0, 0, 0, 7},
      {"15-bit entries", 0, 1, 3, 15, 6},
      {"16-bit entries and an ID", 2, 1, 3, 16, 8},
      {"24-bit entries", 0, 1, 4, 24, 12},
      {"32-bit entries", 0, 1, 2, 32, 8},
      {"map size without a map", 0, 0, 9, 24, 0},
  };
  const Picture picture = MakePicture(4, 2, 24, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TgaHeaderFields header;
    header.idLength = c.idLength;
    header.colorMapType = c.mapType;
    // The first-entry index is 5 in every case, but blockBytes leaves it out: it does not change
    // how many bytes are skipped.
    header.colorMapFirst = 5;
    header.colorMapLength = c.mapLength;
    header.colorMapEntryBits = c.entryBits;
    header.width = 4;
    header.height = 2;
    // The 0xEE filler shifts the pixels if too few or too many bytes are skipped, and the plane
    // comparison catches it.
    Bytes rest(c.blockBytes, 0xEE);
    const Bytes pixels = EncodeUncompressed(picture, false);
    rest.insert(rest.end(), pixels.begin(), pixels.end());
    TgaRefusal why = TgaRefusal::kNone;
    TgaPtr image(LoadBytes(MakeTga(header, rest), StreamKind::kSeekable, nullptr, &why));
    ASSERT_NE(image, nullptr) << TgaRefusalText(why);
    EXPECT_EQ(PlaneOf(*image), picture.plane);
    // The lengths stay on the record even though their blocks are skipped.
    EXPECT_EQ(image->idLength, c.idLength);
    EXPECT_EQ(image->colorMapLength, c.mapLength);
  }
}

// A stream set to throw on failure is still refused by a result.
TEST(TgaReadTest, ThrowingStreamGivesAResult) {
  // Cuts at 10 bytes, inside the header, and one byte short, inside the pixel data; with
  // exceptions enabled, each failed read throws, and the load must still return null and give a
  // reason.
  const Bytes file = MakePictureFile(MakePicture(6, 6, 24, 5), true, false);
  for (std::size_t length : {std::size_t{10}, file.size() - 1}) {
    std::istringstream stream = SeekableStream(Bytes(file.begin(), file.begin() + length));
    stream.exceptions(std::ios::failbit | std::ios::badbit | std::ios::eofbit);
    TgaRefusal why = TgaRefusal::kNone;
    EXPECT_EQ(TgaLoadStream(stream, nullptr, &why), nullptr);
    EXPECT_NE(why, TgaRefusal::kNone);
  }
}

// The name is the path given. A path longer than the name holds keeps its first 127 characters,
// and a stream load, having no path, leaves the name empty even on a reused record.
TEST(TgaReadTest, LoadFileNamesTheRecordWithThePath) {
  TempDir dir;
  const Bytes file = MakePictureFile(MakePicture(2, 2, 24, 9), false, false);
  const std::string shortPath = dir / "face1.tga";
  const std::string longPath = dir / (std::string(150, 'x') + ".tga");
  WriteFile(shortPath, file);
  WriteFile(longPath, file);

  TgaPtr image(TgaLoadFile(shortPath.c_str(), nullptr));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(image->name), shortPath);

  // The reused record is the one returned.
  ASSERT_EQ(TgaLoadFile(longPath.c_str(), image.get()), image.get());
  EXPECT_EQ(std::string(image->name), longPath.substr(0, 127));

  std::istringstream stream = SeekableStream(file);
  ASSERT_EQ(TgaLoadStream(stream, image.get()), image.get());
  EXPECT_EQ(std::string(image->name), "");
}

// A path that cannot be opened must leave every field of the handed-back record as it was, buffer
// pointers and capacity included, for both the full and the header-only read.
TEST(TgaReadTest, PathThatCannotBeOpenedLeavesTheRecordUntouched) {
  TempDir dir;
  const std::string path = dir / "face.tga";
  WriteFile(path, MakePictureFile(MakePicture(3, 2, 32, 4), false, true));
  TgaPtr image(TgaLoadFile(path.c_str(), nullptr));
  ASSERT_NE(image, nullptr);
  // A plain copy of the record: pointers are compared as values below, and the plane's contents
  // are checked separately.
  const TgaImage before = *image;
  const Bytes plane = PlaneOf(*image);
  const auto unchanged = [&] {
    EXPECT_STREQ(image->name, before.name);
    EXPECT_EQ(image->width, before.width);
    EXPECT_EQ(image->height, before.height);
    EXPECT_EQ(image->descriptor, before.descriptor);
    EXPECT_EQ(image->pixels, before.pixels);
    EXPECT_EQ(image->alpha, before.alpha);
    EXPECT_EQ(image->rowScratch, before.rowScratch);
    EXPECT_EQ(image->pixelCapacity, before.pixelCapacity);
    EXPECT_EQ(PlaneOf(*image), plane);
  };

  const std::string missing = dir / "missing.tga";
  TgaRefusal why = TgaRefusal::kNone;
  EXPECT_EQ(TgaLoadFile(missing.c_str(), image.get(), &why), nullptr);
  EXPECT_EQ(why, TgaRefusal::kCannotOpen);
  why = TgaRefusal::kNone;
  EXPECT_EQ(TgaReadHeaderFile(missing.c_str(), image.get(), &why), nullptr);
  EXPECT_EQ(why, TgaRefusal::kCannotOpen);
  unchanged();
}

// A header-only read fills the header fields but allocates no planes, no scratch row and no
// capacity, and names nothing, even when read from a file path.
TEST(TgaReadTest, HeaderOnlyReadsAllocateNoPlanes) {
  TempDir dir;
  const std::string path = dir / "face.tga";
  const Bytes file = MakePictureFile(MakePicture(7, 3, 32, 8), true, true);
  WriteFile(path, file);

  TgaPtr image(TgaReadHeaderFile(path.c_str(), nullptr));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 7);
  EXPECT_EQ(image->height, 3);
  EXPECT_EQ(image->bitsPerPixel, 32);
  EXPECT_EQ(image->imageType, 10);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(image->alpha, nullptr);
  EXPECT_EQ(image->rowScratch, nullptr);
  EXPECT_EQ(image->pixelCapacity, 0u);
  EXPECT_STREQ(image->name, "");

  // A record handed back to a header read is reused, and the stream stops at 18, just past the
  // fixed header.
  std::istringstream stream = SeekableStream(file);
  ASSERT_NE(TgaReadHeader(stream, image.get()), nullptr);
  EXPECT_EQ(stream.tellg(), 18);
}

}  // namespace
}  // namespace panomix::test
