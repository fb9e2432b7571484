// LoadImageFile beyond the files of the manifest: true-colour TGA files take the TGA reader
// unchanged, hand-built colour-mapped and grey TGA files, paths that are no image file, the
// decoded-size cap, and one record reused across formats.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "TgaTestSupport.h"
#include "image/ImageLoad.h"
#include "image/TgaMemory.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

std::string ImagePath(const std::string& name) {
  return TestDataPath("images/" + name);
}

// A record with no buffers, to hand in as `reuse`.
TgaPtr EmptyRecord() {
  return TgaPtr(new (std::malloc(sizeof(TgaImage))) TgaImage{});
}

bool SameHeader(const TgaImage& a, const TgaImage& b) {
  return a.idLength == b.idLength && a.colorMapType == b.colorMapType &&
         a.imageType == b.imageType && a.colorMapFirst == b.colorMapFirst &&
         a.colorMapLength == b.colorMapLength && a.colorMapEntryBits == b.colorMapEntryBits &&
         a.xOrigin == b.xOrigin && a.yOrigin == b.yOrigin && a.width == b.width &&
         a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.descriptor == b.descriptor;
}

// The TGA folder's true-colour files, and two the TGA reader takes as they are: an odd
// colour-map flag it ignores, and a header cut short that it refuses in its own words.
std::vector<std::string> TrueColorTgaFiles(const TempDir& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("tga"))) {
    const Bytes bytes = ReadFileBytes(entry.path().string());
    if (bytes.size() > 2 && (bytes[2] == 2 || bytes[2] == 10)) {
      paths.push_back(entry.path().string());
    }
  }
  Bytes odd = ReadFileBytes(TestDataPath("tga/pillow_200x32_rgb_bl_raw.tga"));
  odd[1] = 7;
  WriteFile(dir / "odd-map-flag.tga", odd);
  WriteFile(dir / "header-cut-short.tga", Bytes(odd.begin(), odd.begin() + 10));
  paths.push_back(dir / "odd-map-flag.tga");
  paths.push_back(dir / "header-cut-short.tga");
  return paths;
}

// Every cube built from true-colour TGA faces must stay byte for byte what it was, so such a
// file gives exactly the record TgaLoadFile gives, or the same refusal in the same words.
TEST(TrueColorTgaTest, GivesExactlyWhatTheTgaReaderGives) {
  TempDir dir;
  int compared = 0;
  for (const std::string& path : TrueColorTgaFiles(dir)) {
    SCOPED_TRACE(path);
    ++compared;
    TgaRefusal refusal = TgaRefusal::kNone;
    TgaPtr expected(TgaLoadFile(path.c_str(), nullptr, &refusal));
    ImageLoadError why;
    TgaPtr got(LoadImageFile(path.c_str(), nullptr, &why));
    if (expected == nullptr) {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(why.reason, TgaRefusalText(refusal));
      continue;
    }
    ASSERT_NE(got, nullptr) << why.reason;
    EXPECT_TRUE(SameHeader(*got, *expected));
    EXPECT_EQ(PlaneOf(*got), PlaneOf(*expected));
    EXPECT_EQ(AlphaOf(*got), AlphaOf(*expected));
    EXPECT_STREQ(got->name, expected->name);
  }
  EXPECT_GT(compared, 22);
}

// Hand-built colour-mapped and grey files: each map depth and index width, and each way
// such a file can be wrong.
struct MappedCase {
  const char* what;
  TgaHeaderFields header;
  Bytes rest;        // colour map and pixel data
  Bytes plane = {};  // expected red, green, blue, top row first; empty when refused
  Bytes alpha = {};  // expected alpha, empty for a 24-bit result
  ImageLoadErrorKind refusal = ImageLoadErrorKind::kNone;
  const char* reason = "";
};

TgaHeaderFields Mapped(std::uint8_t type, std::uint16_t first, std::uint16_t length,
                       std::uint8_t entryBits, std::uint8_t indexBits, std::uint16_t width,
                       std::uint16_t height, std::uint8_t descriptor = 0x20) {
  return {.colorMapType = 1,
          .imageType = type,
          .colorMapFirst = first,
          .colorMapLength = length,
          .colorMapEntryBits = entryBits,
          .width = width,
          .height = height,
          .bitsPerPixel = indexBits,
          .descriptor = descriptor};
}

TgaHeaderFields Grey(std::uint8_t type, std::uint8_t bits, std::uint16_t width,
                     std::uint16_t height, std::uint8_t descriptor = 0x20) {
  return {.imageType = type,
          .width = width,
          .height = height,
          .bitsPerPixel = bits,
          .descriptor = descriptor};
}

std::vector<MappedCase> MappedCases() {
  using K = ImageLoadErrorKind;
  return {
      {"16-bit indices into a map that starts at entry 256",
       Mapped(1, 256, 2, 24, 16, 2, 1),
       {1, 2, 3, 4, 5, 6, 0x01, 0x01, 0x00, 0x01},
       {6, 5, 4, 3, 2, 1}},
      {"15-bit entries widen by repeating their high bits",
       Mapped(1, 0, 3, 15, 8, 3, 1),
       {0x00, 0x7C, 0x10, 0x02, 0x01, 0x00, 0, 1, 2},
       {255, 0, 0, 0, 132, 132, 0, 0, 8}},
      {"16-bit entries ignore their top bit",
       Mapped(1, 0, 1, 16, 8, 1, 1),
       {0x1F, 0xFC, 0},
       {255, 0, 255}},
      {"32-bit entries carry alpha",
       Mapped(1, 0, 2, 32, 8, 2, 1),
       {10, 20, 30, 40, 50, 60, 70, 80, 1, 0},
       {70, 60, 50, 30, 20, 10},
       {80, 40}},
      {"run-length packets across rows, bottom row first",
       Mapped(9, 0, 2, 24, 8, 2, 2, 0x00),
       {0, 0, 9, 0, 9, 0, 0x82, 1, 0x00, 0},
       {0, 9, 0, 9, 0, 0, 0, 9, 0, 0, 9, 0}},
      {"8-bit grey", Grey(3, 8, 3, 1), {0, 128, 255}, {0, 0, 0, 128, 128, 128, 255, 255, 255}},
      {"16-bit grey with alpha, run-length",
       Grey(11, 16, 3, 1),
       {0x81, 7, 200, 0x00, 9, 100},
       {7, 7, 7, 7, 7, 7, 9, 9, 9},
       {200, 200, 100}},
      {"a grey image skips an unused map of any entry size",
       {.colorMapType = 1,
        .imageType = 3,
        .colorMapLength = 1,
        .colorMapEntryBits = 96,
        .bitsPerPixel = 8},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 77},
       {77, 77, 77}},
      {"an index below the map's first entry",
       Mapped(1, 10, 2, 24, 8, 1, 1),
       {1, 2, 3, 4, 5, 6, 5},
       {},
       {},
       K::kCorrupt,
       "colour index 5 lies outside the colour map (10 to 11)"},
      {"an index past the map's last entry",
       Mapped(9, 0, 2, 24, 8, 2, 1),
       {1, 2, 3, 4, 5, 6, 0x81, 2},
       {},
       {},
       K::kCorrupt,
       "colour index 2 lies outside the colour map (0 to 1)"},
      {"a colour-mapped image without a map",
       {.imageType = 1, .bitsPerPixel = 8},
       {0},
       {},
       {},
       K::kCorrupt,
       "a colour-mapped image without a map"},
      {"4-bit indices",
       Mapped(1, 0, 1, 24, 4, 2, 1),
       {1, 2, 3, 0},
       {},
       {},
       K::kUnsupported,
       "colour indices of 4 bits"},
      {"8-bit map entries",
       Mapped(1, 0, 1, 8, 8, 1, 1),
       {1, 0},
       {},
       {},
       K::kUnsupported,
       "colour-map entries of 8 bits"},
      {"24-bit grey",
       Grey(3, 24, 1, 1),
       {1, 2, 3},
       {},
       {},
       K::kUnsupported,
       "grey pixels of 24 bits"},
      {"a packet past the last pixel",
       Grey(11, 8, 2, 1),
       {0x82, 7},
       {},
       {},
       K::kCorrupt,
       "a packet reaches past the last pixel"},
      {"pixel data cut short",
       Grey(3, 8, 4, 1),
       {1, 2, 3},
       {},
       {},
       K::kCorrupt,
       "too short for a 4x1 image"},
      {"a run-length file ending inside a raw packet",
       Grey(11, 8, 200, 1),
       {0x7F, 1, 2, 0x7F},
       {},
       {},
       K::kCorrupt,
       "ends inside the pixel data"},
  };
}

TEST(MappedTgaTest, DecodesEveryMapAndGreyKind) {
  for (const MappedCase& test : MappedCases()) {
    SCOPED_TRACE(test.what);
    ImageLoadError why;
    TgaPtr image(LoadImageBytes(MakeTga(test.header, test.rest), nullptr, &why));
    if (test.refusal != ImageLoadErrorKind::kNone) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(why.kind, test.refusal);
      EXPECT_NE(why.reason.find(test.reason), std::string::npos) << why.reason;
      continue;
    }
    ASSERT_NE(image, nullptr) << why.reason;
    EXPECT_EQ(image->imageType, 2);
    EXPECT_EQ(image->bitsPerPixel, test.alpha.empty() ? 24 : 32);
    EXPECT_EQ(PlaneOf(*image), test.plane);
    EXPECT_EQ(AlphaOf(*image), test.alpha);
  }
}

TEST(ImageFileTest, RefusesPathsThatAreNoRegularFile) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    ImageLoadErrorKind kind;
    const char* reason;
  };
  // A FIFO without a writer would block a plain open for ever.
  for (const Case& test :
       {Case{dir.Path(), ImageLoadErrorKind::kNotRegularFile, "a directory"},
        Case{fifo, ImageLoadErrorKind::kNotRegularFile, "a FIFO"},
        Case{dir / "missing.png", ImageLoadErrorKind::kCannotOpen, std::strerror(ENOENT)}}) {
    SCOPED_TRACE(test.path);
    ImageLoadError why;
    EXPECT_EQ(LoadImageFile(test.path.c_str(), nullptr, &why), nullptr);
    EXPECT_EQ(why.kind, test.kind);
    const std::string message = ImageLoadMessage(test.path.c_str(), why);
    EXPECT_NE(message.find(test.path), std::string::npos) << message;
    EXPECT_NE(message.find(test.reason), std::string::npos) << message;
  }
}

// The content decides, whatever the name says.
TEST(ImageFileTest, FindsTheFormatFromTheContentNotTheName) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes content;
    bool loads;
  };
  const Bytes png = ReadFileBytes(ImagePath("png_rgb8.png"));
  const Bytes text = {'[', 'C', 'u', 'b', 'e', '_', '1', ']', '\n'};
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& test :
       {Case{"face.tga", png, true}, Case{"face.jpg", png, true}, Case{"cube.ini", text, false},
        Case{"picture.png", text, false}, Case{"empty.png", {}, false},
        Case{"zeros.tga", Bytes(64, 0), false}, Case{"animation.gif", gif, false}}) {
    SCOPED_TRACE(test.name);
    const std::string path = dir / test.name;
    WriteFile(path, test.content);
    ImageLoadError why;
    TgaPtr image(LoadImageFile(path.c_str(), nullptr, &why));
    EXPECT_EQ(image != nullptr, test.loads);
    if (test.loads) continue;
    EXPECT_EQ(why.kind, ImageLoadErrorKind::kUnknownFormat);
    EXPECT_EQ(ImageLoadMessage(path.c_str(), why),
              path +
                  " is not an image file Panomix can read: Panomix reads PNG, JPEG, TIFF and TGA "
                  "files, recognised by their content; save the image as one of these");
  }
}

// Counts the record's allocations, to show that a refusal for size comes before any.
class CountingAllocations {
 public:
  CountingAllocations() { previous_ = SetTgaAllocateFunction(&Allocate); }
  ~CountingAllocations() { SetTgaAllocateFunction(previous_); }
  static inline int count = 0;

 private:
  static void* Allocate(std::size_t size) {
    ++count;
    return std::malloc(size);
  }
  TgaAllocateFunction previous_;
};

// One file of each format and depth, true-colour TGA of 16, 24 and 32 bits included.
struct SizedFile {
  const char* file;
  std::uint64_t pixels;
  std::uint64_t bytesPerPixel;  // of the decoded planes
  int bitsPerPixel;             // of the record
};

constexpr SizedFile kOneOfEachKind[] = {
    {"png_rgb8.png", 40 * 24, 3, 24},
    {"png_rgba8.png", 40 * 24, 4, 32},
    {"jpeg_baseline.jpg", 40 * 24, 3, 24},
    {"tiff_rgb8_tiled.tif", 40 * 24, 3, 24},
    {"tga_type9.tga", 40 * 24, 3, 24},
    {"tga_type11_alpha.tga", 40 * 24, 4, 32},
    {"../tga/im_rose_rle16_bl.tga", 70 * 46, 2, 16},
    {"../tga/truevision_utc24.tga", 128 * 128, 3, 24},
    {"../tga/pil_mandel_rle32_tl.tga", 61 * 37, 4, 32},
};

TEST(ImageLoadLimitsTest, RefusesBeyondTheCapBeforeAllocating) {
  for (const SizedFile& test : kOneOfEachKind) {
    SCOPED_TRACE(test.file);
    const std::uint64_t needed = test.pixels * test.bytesPerPixel;
    TgaPtr record = EmptyRecord();
    CountingAllocations counting;
    CountingAllocations::count = 0;
    ImageLoadError why;
    EXPECT_EQ(LoadImageFile(ImagePath(test.file).c_str(), record.get(), &why, {needed - 1}),
              nullptr);
    EXPECT_EQ(why.kind, ImageLoadErrorKind::kTooLarge);
    EXPECT_NE(why.reason.find("decoding needs " + std::to_string(needed) + " bytes"),
              std::string::npos)
        << why.reason;
    EXPECT_EQ(CountingAllocations::count, 0);
    EXPECT_EQ(LoadImageFile(ImagePath(test.file).c_str(), record.get(), &why, {needed}),
              record.get())
        << why.reason;
  }
}

// A caller that can use only some shapes (a panorama must be 2:1) sees the header's size
// and depth, and its refusal stops the load before any plane is allocated.
TEST(ImageLoadLimitsTest, RefusesAShapeTheCallerCannotUseBeforeAllocating) {
  for (const SizedFile& test : kOneOfEachKind) {
    SCOPED_TRACE(test.file);
    ImageInfo seen;
    ImageLoadLimits limits;
    limits.shapeCheck = [&seen](const ImageInfo& shape) {
      seen = shape;
      return std::string("not 2:1");
    };
    TgaPtr record = EmptyRecord();
    CountingAllocations counting;
    CountingAllocations::count = 0;
    ImageLoadError why;
    EXPECT_EQ(LoadImageFile(ImagePath(test.file).c_str(), record.get(), &why, limits), nullptr);
    EXPECT_EQ(why.kind, ImageLoadErrorKind::kShapeRefused);
    EXPECT_EQ(why.reason, "not 2:1");
    EXPECT_EQ(CountingAllocations::count, 0);
    EXPECT_EQ(std::uint64_t(seen.width) * std::uint64_t(seen.height), test.pixels);
    EXPECT_EQ(seen.bitsPerPixel, test.bitsPerPixel);
    EXPECT_EQ(ImageLoadMessage("p.png", why), "cannot use image file p.png: not 2:1");

    limits.shapeCheck = [](const ImageInfo&) { return std::string(); };
    EXPECT_EQ(LoadImageFile(ImagePath(test.file).c_str(), record.get(), &why, limits), record.get())
        << why.reason;
  }
}

// One record through every format in turn, growing and shrinking, with and without alpha,
// gives each time what a fresh record gives.
TEST(ImageReuseTest, OneRecordTakesEveryFormatInTurn) {
  TgaPtr record = EmptyRecord();
  for (const char* file :
       {"png_rgba16_interlaced.png", "../tga/pillow_200x32_la_tl_rle.tga", "jpeg_cmyk.jpg",
        "../tga/im_rose_raw16_bl.tga", "tiff_rgba16_tiled.tif", "tga_type9.tga",
        "../tga/truevision_utc32.tga", "png_palette_trns.png", "tiff_grey8.tif"}) {
    SCOPED_TRACE(file);
    const std::string path = ImagePath(file);
    ImageLoadError why;
    ASSERT_EQ(LoadImageFile(path.c_str(), record.get(), &why), record.get()) << why.reason;
    TgaPtr fresh(LoadImageFile(path.c_str(), nullptr, &why));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(SameHeader(*record, *fresh));
    EXPECT_EQ(PlaneOf(*record), PlaneOf(*fresh));
    EXPECT_EQ(AlphaOf(*record), AlphaOf(*fresh));
    EXPECT_STREQ(record->name, path.c_str());
  }
}

}  // namespace
}  // namespace panomix::test

namespace panomix::test {
namespace {

// A probe reads only the header, yet tells what a load gives: the same size and depth for
// every file that loads, and the same refusal for every file refused before its pixels.
TEST(ImageProbeTest, TellsWhatALoadGivesFromTheHeaderAlone) {
  std::vector<std::string> paths;
  for (const char* folder : {"images", "tga"}) {
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath(folder))) {
      paths.push_back(entry.path().string());
    }
  }
  TempDir dir;
  paths.push_back(dir.Path());  // a folder
  paths.push_back(dir / "missing.png");
  const std::pair<decltype(&LoadImageFile), decltype(&ProbeImageFile)> readers[] = {
      {&LoadImageFile, &ProbeImageFile}, {&LoadImageOrTgaFile, &ProbeImageOrTgaFile}};
  for (const auto& [load, probe] : readers) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      ImageLoadError loadWhy;
      ImageLoadError probeWhy;
      ImageInfo info;
      TgaPtr image(load(path.c_str(), nullptr, &loadWhy, {}));
      const bool probed = probe(path.c_str(), &info, &probeWhy, {});
      if (image != nullptr) {
        ASSERT_TRUE(probed) << probeWhy.reason;
        EXPECT_EQ(info.width, image->width);
        EXPECT_EQ(info.height, image->height);
        EXPECT_EQ(info.bitsPerPixel, image->bitsPerPixel);
        continue;
      }
      if (probed) {
        // Refused for its pixels, which the probe does not read.
        EXPECT_TRUE(loadWhy.kind == ImageLoadErrorKind::kCorrupt ||
                    loadWhy.kind == ImageLoadErrorKind::kUnsupported)
            << loadWhy.reason;
        continue;
      }
      EXPECT_EQ(probeWhy.kind, loadWhy.kind);
      EXPECT_EQ(probeWhy.reason, loadWhy.reason);
      EXPECT_EQ(probeWhy.tgaRefusal, loadWhy.tgaRefusal);
    }
  }
}

}  // namespace
}  // namespace panomix::test
