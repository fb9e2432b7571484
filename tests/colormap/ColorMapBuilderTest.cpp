#include "colormap/ColorMapBuilder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "colormap/ColorHistogram.h"
#include "colormap/ColorMap.h"
#include "foundation/MessageBuffer.h"
#include "foundation/ProgressReporter.h"
#include "image/Tga.h"
#include "image/TgaMemory.h"
#include "pixel/Dither.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::TempDir;
using test::WriteFile;

class ProgressRecorder final : public ProgressReporter {
 public:
  void ReportProgress(const char* text) override { lines.push_back(text); }
  void ReportWarning(const char* text) override { warnings.push_back(text); }
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
};

using MapPtr = test::Held<ColorMap>;

class ColorMapBuilderTest : public ::testing::Test {
 protected:
  // File sets are relative to the INI file's folder, which a build hands to the builder;
  // the current directory is elsewhere.
  void SetUp() override { SetCurrentDirectory(elsewhere.Path()); }

  // A 24-bit image of `width` x 1 pixels of the given colours, repeated.
  void WriteImage24(const std::string& name, std::vector<std::array<std::uint8_t, 3>> colors,
                    int height = 1) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
      for (const auto& c : colors)
        pixels.insert(pixels.end(), c.begin(), c.end());
    }
    ASSERT_EQ(
        TgaWrite24(pixels.data(), static_cast<int>(colors.size()), height, 0, (dir / name).c_str()),
        1);
  }

  MapPtr Build(std::vector<std::string> fileSets, int colors = 256,
               DitherRowAllocator ditherRows = nullptr) {
    PaletteSamples palette{"Palette_1", colors, std::move(fileSets)};
    return MapPtr(ColorMapBuilder(ditherRows)
                      .Build(palette, dir.Path(), message, progress, nullptr, &counted));
  }

  test::CurrentDirectoryGuard cwd;
  TempDir dir;
  TempDir elsewhere;
  MessageBuffer message;
  ProgressRecorder progress;
  std::size_t counted = 0;
};

// Every sample that cannot be used is named in a warning, with why, and left out of the
// count; the progress lines are those of the samples counted.
TEST_F(ColorMapBuilderTest, SamplesThatCannotBeUsedAreWarnedAboutAndNotCounted) {
  WriteImage24("a.tga", {{10, 20, 30}});
  WriteFile(dir / "b.tga", "not a picture");
  ASSERT_EQ(::mkdir((dir / "sub.tga").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> fileSets;
    std::size_t counted;
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{"*.tga"},
       1,
       {"Adding To ColorMap a.tga..."},
       {"sample b.tga skipped: not a PNG, JPEG or TIFF image, and as a TGA image: the header is "
        "cut short"}},
      {{"a.tga", "none/*.tga"},
       1,
       {"Adding To ColorMap a.tga..."},
       {"FileSet_2 (none/*.tga) in section Palette_1 matches no file; check its folder and "
        "pattern"}},
      {{"b.*"},
       0,
       {},
       {"sample b.tga skipped: not a PNG, JPEG or TIFF image, and as a TGA image: the header is "
        "cut short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSets.back());
    progress = ProgressRecorder{};
    counted = 99;
    ASSERT_NE(Build(c.fileSets), nullptr) << message.c_str();
    EXPECT_EQ(counted, c.counted);
    ASSERT_FALSE(progress.lines.empty());
    progress.lines.pop_back();  // "Finding 256 colors..."
    EXPECT_EQ(progress.lines, c.lines);
    EXPECT_EQ(progress.warnings, c.warnings);
  }
}

TEST_F(ColorMapBuilderTest, AddsEveryLoadableMatchInNameOrder) {
  ::mkdir((dir / "Samples").c_str(), 0755);
  ::mkdir((dir / "Samples/dir.tga").c_str(), 0755);  // a folder that matches the pattern
  WriteImage24("Samples/b.tga", {{200, 10, 10}});
  WriteImage24("Samples/A.TGA", {{10, 200, 10}});
  WriteFile(dir / "Samples/c.tga", "not an image");
  WriteFile(dir / "Samples/d.txt", "");
  const std::uint16_t blue555[2] = {0x001F, 0x001F};
  ASSERT_EQ(TgaWrite16(blue555, 2, 1, 0, 0x3E0, (dir / "Samples/e.tga").c_str()), 1);

  MapPtr map = Build({dir.Path() + "\\samples\\*.tga"});
  ASSERT_NE(map, nullptr);
  const std::string folder = dir.Path() + "\\samples\\";
  EXPECT_EQ(progress.lines, (std::vector<std::string>{"Adding To ColorMap " + folder + "A.TGA...",
                                                      "Adding To ColorMap " + folder + "b.tga...",
                                                      "Adding To ColorMap " + folder + "e.tga...",
                                                      "Finding 256 colors..."}));
  EXPECT_EQ(map->first, 0);
  EXPECT_EQ(map->count, 3);
}

TEST_F(ColorMapBuilderTest, PatternMatchingNothingGivesOneEntryMap) {
  MapPtr map = Build({"nothing*.tga"});
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(progress.lines, std::vector<std::string>{"Finding 256 colors..."});
  EXPECT_EQ(map->count, 1);
  EXPECT_EQ(map->colors[0][0], 1);
  EXPECT_EQ(map->colors[0][1], 1);
  EXPECT_EQ(map->colors[0][2], 1);
}

TEST_F(ColorMapBuilderTest, ReservedColourCountStartsAtEntryTen) {
  WriteImage24("a.tga", {{10, 20, 30}, {200, 100, 50}});
  MapPtr map = Build({"a.tga"}, 236);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->first, 10);
  EXPECT_EQ(progress.lines.back(), "Finding 236 colors...");
}

// Whether a magenta pixel is still the key depends on what the dither made of it.
TEST_F(ColorMapBuilderTest, KeyEntryOnlyForMagentaThatSurvivesTheDither) {
  WriteImage24("kept.tga", {{255, 0, 255}, {255, 0, 255}, {10, 200, 10}}, 3);
  MapPtr kept = Build({"kept.tga"});
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->count, 2);
  EXPECT_EQ(kept->colors[1][0], 255);
  EXPECT_EQ(kept->colors[1][2], 255);
  EXPECT_EQ(kept->inverse555[0x7C1F], 1);

  // Errors diffused from the darker magentas around it turn the middle pixel of the
  // second row into (248, 0, 248).
  std::vector<std::uint8_t> pixels = {240, 0, 240, 245, 0, 245, 246, 0, 246,
                                      245, 0, 245, 255, 0, 255, 240, 0, 240};
  ASSERT_EQ(TgaWrite24(pixels.data(), 3, 2, 0, (dir / "lost.tga").c_str()), 1);
  MapPtr lost = Build({"lost.tga"});
  ASSERT_NE(lost, nullptr);
  for (int e = lost->first; e < lost->first + lost->count; ++e) {
    EXPECT_FALSE(lost->colors[e][0] == 255 && lost->colors[e][1] == 0 && lost->colors[e][2] == 255)
        << e;
  }
}

// The images may be counted on two threads; the map and the progress lines must come out
// as one thread counting them in order would make them.
TEST_F(ColorMapBuilderTest, ManyImagesGiveTheMapOfOneOrderedCount) {
  ColorHistogram* expected = new ColorHistogram;
  std::vector<std::string> lines;
  DitherRows rows;
  std::uint32_t seed = 11;
  for (int i = 0; i < 12; ++i) {
    const int width = 40 + 8 * i, height = 30;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (auto& byte : rgb) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>((seed >> 24) / (i % 3 + 1) + 20 * i);
    }
    if (i == 7) std::memcpy(rgb.data(), "\xFF\x00\xFF", 3);  // one magenta corner pixel
    char name[32];
    std::snprintf(name, sizeof name, "s%02d.tga", i);
    ASSERT_EQ(TgaWrite24(rgb.data(), width, height, 0, (dir / name).c_str()), 1);
    DitherTargets inPlace;
    inPlace.rgb888 = rgb.data();
    inPlace.stride = width;
    DitherPixels(rows, inPlace, ConstPixelView{rgb.data(), width, height, width, kLayout888},
                 nullptr);
    expected->AddPixels888(rgb.data(), width * height);
    lines.push_back(std::string("Adding To ColorMap ") + name + "...");
  }
  lines.push_back("Finding 256 colors...");
  MapPtr want(expected->MakeColorMap(256, 0, false));
  expected->Release();

  MapPtr map = Build({"s*.tga"});
  ASSERT_NE(map, nullptr) << message.c_str();
  EXPECT_EQ(progress.lines, lines);
  EXPECT_EQ(map->count, want->count);
  EXPECT_EQ(std::memcmp(map->colors, want->colors, sizeof map->colors), 0);
  EXPECT_EQ(std::memcmp(map->inverse555, want->inverse555, sizeof map->inverse555), 0);
}

// A path that file sets name more than once is decoded once but counted, and reported, as
// often as it is named: the palette is the one each decode of it would have given.
TEST_F(ColorMapBuilderTest, ImagesNamedMoreThanOnceCountAsOftenAsNamed) {
  struct Case {
    std::vector<std::string> fileSets;
    std::vector<const char*> named;  // the paths in the order the sets name them
  };
  const Case cases[] = {
      {{"s*.tga", "s*.tga"}, {"s0.tga", "s1.tga", "s2.tga", "s0.tga", "s1.tga", "s2.tga"}},
      {{"s1.tga", "s*.tga", "s1.tga"}, {"s1.tga", "s0.tga", "s1.tga", "s2.tga", "s1.tga"}},
  };
  std::uint32_t seed = 5;
  std::map<std::string, std::vector<std::uint8_t>> dithered;
  for (int i = 0; i < 3; ++i) {
    const int width = 24 + 16 * i, height = 9;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (auto& byte : rgb) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>((seed >> 24) / (i + 1) + 60 * i);
    }
    const std::string name = "s" + std::to_string(i) + ".tga";
    ASSERT_EQ(TgaWrite24(rgb.data(), width, height, 0, (dir / name).c_str()), 1);
    DitherRows rows;
    DitherTargets inPlace;
    inPlace.rgb888 = rgb.data();
    inPlace.stride = width;
    DitherPixels(rows, inPlace, ConstPixelView{rgb.data(), width, height, width, kLayout888},
                 nullptr);
    dithered[name] = rgb;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSets.front() + ", " + c.fileSets.back());
    ColorHistogram* expected = new ColorHistogram;
    std::vector<std::string> lines;
    for (const char* name : c.named) {
      const std::vector<std::uint8_t>& rgb = dithered[name];
      expected->AddPixels888(rgb.data(), static_cast<std::int64_t>(rgb.size() / 3));
      lines.push_back(std::string("Adding To ColorMap ") + name + "...");
    }
    lines.push_back("Finding 256 colors...");
    MapPtr want(expected->MakeColorMap(256, 0, false));
    expected->Release();

    progress.lines.clear();
    MapPtr map = Build(c.fileSets);
    ASSERT_NE(map, nullptr) << message.c_str();
    EXPECT_EQ(progress.lines, lines);
    EXPECT_EQ(counted, c.named.size());
    EXPECT_EQ(map->count, want->count);
    EXPECT_EQ(std::memcmp(map->colors, want->colors, sizeof map->colors), 0);
  }
}

TEST_F(ColorMapBuilderTest, DitherWithoutMemoryEndsTheBuild) {
  WriteImage24("a.tga", {{10, 20, 30}, {40, 50, 60}});
  MapPtr map = Build({"a.tga"}, 256, [](std::size_t) -> void* { return nullptr; });
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(message.View(), "cannot reduce a.tga to 5-bit levels: out of memory");
}

// Every image block of a kilobyte or more fails on this thread, as on a machine out of memory.
class FailingImageBlocks {
 public:
  FailingImageBlocks() { previous_ = SetTgaAllocateFunction(&Allocate); }
  ~FailingImageBlocks() { SetTgaAllocateFunction(previous_); }

 private:
  static void* Allocate(std::size_t size) { return size >= 1024 ? nullptr : std::malloc(size); }
  TgaAllocateFunction previous_;
};

// A sample that cannot be decoded for want of memory ends the build with the reason: left
// out, its colours would silently be missing from the palette.
TEST_F(ColorMapBuilderTest, SampleWithoutMemoryToDecodeEndsTheBuild) {
  WriteImage24("a.tga", std::vector<std::array<std::uint8_t, 3>>(40, {10, 20, 30}), 24);
  WriteFile(dir / "b.jpg", test::ReadFileBytes(test::TestDataPath("images/jpeg_baseline.jpg")));
  const std::string advice =
      "; the palette would lack its colours, so the build stops: free some memory or build "
      "with fewer workers (-j)";
  struct Case {
    const char* sample;
    std::string message;
  };
  const Case cases[] = {
      {"a.tga", "cannot read sample a.tga: out of memory" + advice},
      {"b.jpg",
       "cannot read sample b.jpg: out of memory for the planes of a 40x24 image (2880 bytes)" +
           advice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    progress = ProgressRecorder{};
    FailingImageBlocks failing;
    MapPtr map = Build({c.sample});
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(message.View(), c.message);
    EXPECT_TRUE(progress.warnings.empty());
  }
}

}  // namespace
}  // namespace panomix
