// `panomix build` given panoramas instead of INI files, end to end through the command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/PictureWrite.h"
#include "foundation/ByteReader.h"
#include "image/Tga.h"
#include "pipeline/BuildDriver.h"
#include "platform/FileSystem.h"
#include "support/AnalyticScene.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

using test::FileExists;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Both streams are caught around RunBuildCommand and returned together with its status.
Outcome RunBuild(const Arguments& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = RunBuildCommand(args);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

constexpr int kWidth = 1024;  // 1024 / pi is 326: faces of 512 by default

// The container's counts and the format of each cube.
struct Summary {
  std::uint32_t maps = 0;
  std::uint32_t cubes = 0;
  std::vector<std::int32_t> formats;
};

// Reads the header words in order: map count, cube count, the palette chunk offset (read only to
// step past it) and one offset per cube. It then seeks to each cube and takes its first signed
// word as the format. EXPECT is used rather than ASSERT because gtest's ASSERT macros need a
// function returning void.
Summary Summarise(const Bytes& file) {
  Summary summary;
  ByteReader in(file);
  EXPECT_TRUE(in.ReadU32(summary.maps) && in.ReadU32(summary.cubes));
  std::uint32_t mapAt = 0;
  EXPECT_TRUE(in.ReadU32(mapAt));
  std::vector<std::uint32_t> cubeAt(summary.cubes);
  for (std::uint32_t& at : cubeAt)
    EXPECT_TRUE(in.ReadU32(at));
  for (std::uint32_t at : cubeAt) {
    std::int32_t format = 0;
    EXPECT_TRUE(in.Seek(at) && in.ReadI32(format));
    summary.formats.push_back(format);
  }
  return summary;
}

class PanoramaBuildTest : public testing::Test {
 protected:
  void SetUp() override {
    // A 1024 by 512 equirectangular rendering of the analytic scene, the 2:1 shape that the build
    // requires.
    const Bytes rgb = test::RenderSceneEquirect(kWidth, kWidth / 2, 1);
    std::string why;
    ASSERT_TRUE(WritePngRgb(pano_, rgb.data(), kWidth, kWidth / 2, why)) << why;
    // The second panorama: the scene upside down, as TGA.
    Bytes flipped(rgb.rbegin(), rgb.rend());
    // TgaWrite24 reports success as 1.
    ASSERT_EQ(TgaWrite24(flipped.data(), kWidth, kWidth / 2, 0, second_.c_str()), 1);
  }

  // dir_ is declared first so that it exists before pano_ and second_ are built from its path.
  TempDir dir_;
  const std::string pano_ = dir_ / "trip.png";
  const std::string second_ = dir_ / "second.tga";
};

// The defaults are those of this INI: the palette from the panorama, CompressedLZWPal8,
// and every 128-pixel tile of the 512-pixel faces stored at 128.
TEST_F(PanoramaBuildTest, OnePanoramaBuildsWhatTheIniOfItsDefaultsBuilds) {
  // With no -o, the cube file is named after the panorama and written beside it, together with the
  // log.
  const Outcome run = RunBuild({pano_});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const std::string cube = dir_ / "trip.cub";
  EXPECT_EQ(run.out, "wrote " + cube + "\n");
  EXPECT_TRUE(FileExists(dir_ / "panomix.log"));

  // A separate folder, so that the INI's own output cannot overwrite trip.cub before the
  // comparison.
  TempDir other;
  std::string ini = "[General]\nTotalCubes=1\n[Palette_1]\nTotalFileSets=1\nFileSet_1=" + pano_ +
                    "\n[Cube_1]\nPanorama=" + pano_ + "\nFormat=CompressedLZWPal8\n";
  // The INI needs one resolution line per face, six in all, each with sixteen tile entries.
  for (int face = 1; face <= 6; ++face) {
    ini += "Face" + std::to_string(face) +
           "Resolution=128,128,128,128,128,128,128,128,128,128,128,128,128,128,128,128\n";
  }
  WriteFile(other / "same.ini", ini);
  ASSERT_TRUE(BuildDriver(other / "same.ini", nullptr));
  // Byte-for-byte equality shows that the command's defaults are exactly those of this INI.
  EXPECT_TRUE(ReadFileBytes(cube) == ReadFileBytes(other / "same.cub"));
}

// The build writes an INI in memory that names each panorama: names that INI text would
// misread are refused with the reason, and names it can hold build from that file alone.
TEST_F(PanoramaBuildTest, NamesAnIniWouldMisreadAreRefusedAndOthersBuildAlone) {
  const Bytes photo = ReadFileBytes(pano_);
  // sun.png exists so that the ? in s?n.png has a file to match.
  WriteFile(dir_ / "sun.png", photo);
  struct Case {
    const char* name;
    const char* refusal;  // nullptr: builds, with this panorama its only sample
  };
  // A ? and a change of case both match an existing file, so those names would pull another
  // picture into the palette. A backslash and a line break cannot be held in the INI text. A * and
  // ? that match nothing, and blanks at both ends, are accepted.
  const Case cases[] = {
      {"s?n.png", "its name also matches sun.png"},
      {"TRIP.png", "its name also matches trip.png"},
      {"back\\slash.png", "its path holds a \\, which a cube specifier reads as a folder"},
      {"line\nbreak.png", "its path holds a line break"},
      {"x*y?.png", nullptr},
      {" blank at both ends.png ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh output folder per case keeps each case's cube and log apart.
    TempDir out;
    const std::string panorama = dir_ / c.name;
    WriteFile(panorama, photo);
    const Outcome run = RunBuild({panorama, "-o", out / "made.cub"});
    if (c.refusal != nullptr) {
      EXPECT_EQ(run.status, kExitFailed);
      EXPECT_NE(run.err.find("cannot build from " + panorama + " without an INI file: "),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
      EXPECT_FALSE(FileExists(out / "made.cub"));
    } else {
      ASSERT_EQ(run.status, kExitOk) << run.err;
      // Collects the log lines that name each file added to the colour map.
      const std::vector<std::string> samples = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : test::SplitLines(test::ReadFileText(out / "panomix.log")))
          if (line.rfind("Adding To ColorMap ", 0) == 0) lines.push_back(line);
        return lines;
      }();
      // Exactly one sample, the panorama itself, so its wildcards pulled in nothing else.
      EXPECT_EQ(samples, std::vector<std::string>{"Adding To ColorMap " + panorama + "..."});
    }
    ::unlink(panorama.c_str());
  }
}

TEST_F(PanoramaBuildTest, OptionsChooseTheFileTheFormatTheColoursAndTheSize) {
  struct Case {
    const char* name;
    Arguments args;
    std::string cube;
    std::vector<std::int32_t> formats;
  };
  // Two panoramas give two cubes in one file. The lower-case format name is accepted. --size 1024
  // and --colors 16 are checked afterwards through the inspect output.
  const Case cases[] = {
      {"two panoramas, -o",
       {pano_, second_, "-o", dir_ / "out/both.cub"},
       dir_ / "out/both.cub",
       {6, 6}},
      {"format, colours and size",
       {"--format", "uncompressed565", pano_, "--colors", "16", "--size", "1024"},
       dir_ / "trip.cub",
       {3}},
  };
  ::mkdir((dir_ / "out").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = RunBuild(c.args);
    ASSERT_EQ(run.status, kExitOk) << run.err;
    // Each successful build prints one line naming the cube file it wrote.
    EXPECT_EQ(run.out, "wrote " + c.cube + "\n");
    const Summary summary = Summarise(ReadFileBytes(c.cube));
    EXPECT_EQ(summary.maps, 1u);
    EXPECT_EQ(summary.formats, c.formats);
    // The log is beside the cube file.
    EXPECT_TRUE(FileExists(FolderOf(c.cube) + "/panomix.log"));
  }
  // 1024-pixel faces store 256-pixel tiles: one 565 tile is 256 * 256 * 2 bytes.
  const std::string summary = [&] {
    // The inspect command's report of trip.cub, which the second case wrote.
    testing::internal::CaptureStdout();
    RunInspectCommand({dir_ / "trip.cub"});
    return testing::internal::GetCapturedStdout();
  }();
  EXPECT_NE(summary.find("256:131072"), std::string::npos) << summary;
  EXPECT_NE(summary.find("count 16"), std::string::npos) << summary;
}

TEST_F(PanoramaBuildTest, BadArgumentsSayWhatToDo) {
  WriteFile(dir_ / "cubes.ini", "[General]\nTotalCubes=0\n");
  struct Case {
    const char* name;
    Arguments args;
    int status;
    std::string message;
  };
  // 4294967298 is 2^32 + 2, which would become 2 if cut to 32 bits and then pass the range check,
  // so the case expects it refused with its full value. The files that the later cases name are
  // written below, before the loop runs.
  const Case cases[] = {
      {"colours too few",
       {pano_, "--colors", "1"},
       kExitUsage,
       "bad value 1 for --colors: give a number of colours from 2 to 256\n"},
      {"colours too many",
       {pano_, "--colors", "257"},
       kExitUsage,
       "bad value 257 for --colors: give a number of colours from 2 to 256\n"},
      {"colours that wrap around",
       {pano_, "--colors", "4294967298"},
       kExitUsage,
       "bad value 4294967298 for --colors: give a number of colours from 2 to 256\n"},
      {"unknown format",
       {pano_, "--format", "RGB565"},
       kExitUsage,
       "bad value RGB565 for --format: use a storage format that panoramas can be stored in: "
       "Uncompressed888, Uncompressed555, Uncompressed565, UncompressedPal8, "
       "CompressedLZWPal8, CompressedLZW555, CompressedLZW565 or CompressedLZW888\n"},
      {"a format that stores no pixels",
       {pano_, "--format", "compressedFractalFIF"},
       kExitUsage,
       "bad value compressedFractalFIF for --format: CompressedFractalFIF stores no pixels (no "
       "encoder for it exists), so the cube would hold no picture; choose another format, e.g. "
       "--format CompressedLZWPal8\n"},
      {"format with alpha",
       {pano_, "--format", "Uncompressed4444"},
       kExitUsage,
       "bad value Uncompressed4444 for --format: use a storage format that panoramas"},
      {"size",
       {pano_, "--size", "700"},
       kExitUsage,
       "bad value 700 for --size: use 512, 1024 or 2048\n"},
      {"missing value", {pano_, "-o"}, kExitUsage, "missing value or unknown option -o"},
      {"panorama and INI",
       {pano_, dir_ / "cubes.ini"},
       kExitUsage,
       dir_ / "cubes.ini" + " is not an image: give either panoramas or INI files"},
      {"INI with -o",
       {dir_ / "cubes.ini", "-o", dir_ / "x.cub"},
       kExitUsage,
       "-o is for builds from panoramas; an INI file names its own output"},
      // An empty photo would be read as an INI file, and -o refused as an INI's option.
      {"empty photo with -o",
       {dir_ / "empty.jpg", "-o", dir_ / "x.cub"},
       kExitUsage,
       dir_ / "empty.jpg" +
           " is empty (0 bytes), not an image: give panoramas (PNG, JPEG, TIFF or TGA) or INI "
           "files"},
      {"photo of text",
       {dir_ / "text.png"},
       kExitUsage,
       dir_ / "text.png" +
           " is named as an image but holds no PNG, JPEG, TIFF or TGA image: give panoramas"},
      {"INI with --yaw",
       {dir_ / "cubes.ini", "--yaw", "90"},
       kExitUsage,
       "--yaw is for builds from panoramas; an INI file names its own output, format, "
       "colours, face sizes and yaw"},
      {"yaw beyond a turn",
       {pano_, "--yaw", "400"},
       kExitUsage,
       "bad value 400 for --yaw: give degrees from -360 to 360\n"},
      {"shard",
       {pano_, "--shard", "0/2"},
       kExitUsage,
       "--shard splits batches of INI files, not panoramas"},
      {"output over a panorama",
       {pano_, second_, "-o", second_},
       kExitUsage,
       "the cube file " + second_ + " would overwrite the panorama " + second_ +
           "; name another file with -o"},
      {"output is a folder",
       {pano_, "-o", dir_.Path()},
       kExitUsage,
       dir_.Path() + " is a folder: name the cube file, e.g. -o " + (dir_ / "trip.cub")},
      {"web page over the cube file",
       {pano_, "--web", dir_ / "trip.cub"},
       kExitUsage,
       "the web page " + (dir_ / "trip.cub") +
           " would overwrite the cube file; name another "
           "with --web"},
      {"web page over a panorama",
       {pano_, second_, "--web", second_},
       kExitUsage,
       "the web page " + second_ + " would overwrite the panorama " + second_},
      {"web page that is a folder",
       {pano_, "--web", dir_.Path()},
       kExitUsage,
       dir_.Path() + " is a folder; name the web page's file with --web"},
      {"web page on standard output",
       {pano_, "--web", "-"},
       kExitUsage,
       "the web page cannot go to standard output"},
      {"INI with --web",
       {dir_ / "cubes.ini", "--web", dir_ / "x.html"},
       kExitUsage,
       "--web is for builds from panoramas"},
      {"not 2:1",
       {dir_ / "square.png"},
       kExitFailed,
       "panomix build: cannot build from " + (dir_ / "square.png") +
           ": the panorama is 64x64 pixels: an equirectangular panorama is exactly twice as "
           "wide as it is high (2:1); crop it to 64x32 or pad it to 128x64 and try again\n"},
      {"a little too wide, of an odd width",
       {dir_ / "wide.png"},
       kExitFailed,
       "the panorama is 131x64 pixels: an equirectangular panorama is exactly twice as wide as "
       "it is high (2:1); crop it to 128x64 or pad it to 132x66 and try again\n"},
      {"16-bit TGA",
       {dir_ / "shallow.tga"},
       kExitFailed,
       "cannot build from " + (dir_ / "shallow.tga") +
           ": a 16-bit TGA panorama cannot be projected; save it with 24 or 32 bits"},
  };
  std::string why;
  // One grey buffer of 131 * 64 * 3 bytes is large enough for both PNGs, the wider of which is 131
  // by 64.
  const Bytes grey(131 * 64 * 3, 100);
  // 64x64 is not 2:1; keeping the width gives 64x32 to crop to, and keeping the height gives
  // 128x64 to pad to.
  ASSERT_TRUE(WritePngRgb(dir_ / "square.png", grey.data(), 64, 64, why));
  // 131x64 is three pixels too wide. Cropping gives 128x64, and 132x66 is the smallest 2:1 size
  // that holds both sides, so it is the size to pad to.
  ASSERT_TRUE(WritePngRgb(dir_ / "wide.png", grey.data(), 131, 64, why));
  const std::vector<std::uint16_t> words(64 * 32, 0x1234);
  // A 16-bit TGA of 64 by 32 already has the 2:1 shape, so only its bit depth is at fault.
  ASSERT_EQ(TgaWrite16(words.data(), 64, 32, 0, 0x3E0, (dir_ / "shallow.tga").c_str()), 1);
  // An empty .jpg and a .png holding text exercise the two messages for files that are named as
  // images but hold none.
  WriteFile(dir_ / "empty.jpg", "");
  WriteFile(dir_ / "text.png", "these bytes are no picture");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = RunBuild(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // No refused run leaves a cube file, whether named after the panorama or after square.png.
    EXPECT_FALSE(FileExists(dir_ / "trip.cub"));
    EXPECT_FALSE(FileExists(dir_ / "square.cub"));
    // Refused before the build starts, so before the palette and its log.
    EXPECT_FALSE(FileExists(dir_ / "panomix.log"));
  }
}

// --web writes the page that panomix web writes of the cube file just built.
TEST_F(PanoramaBuildTest, WebWritesTheCubeFilesPageAfterIt) {
  // Without -o the cube file is trip.cub beside the panorama; the page is named by --web.
  const std::string cube = dir_ / "trip.cub", page = dir_ / "trip.html";
  const Outcome run = RunBuild({pano_, "--web", page});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  // The cube file is reported first, then the page, which is written from it.
  EXPECT_EQ(run.out, "wrote " + cube + "\nwrote " + page + "\n");
  const std::string text = test::ReadFileText(page);
  EXPECT_NE(text.find("<title>trip.cub</title>"), std::string::npos);
  std::size_t tiles = 0;
  // Counts the embedded tile images by their src prefix, searching again from one byte past each
  // hit.
  for (std::size_t at = text.find("\"src\":\"data:image/"); at != std::string::npos;
       at = text.find("\"src\":\"data:image/", at + 1)) {
    ++tiles;
  }
  // 96 tiles are 6 faces times the 16 tiles of each default face.
  EXPECT_EQ(tiles, 96u);
  // -q silences both wrote lines.
  EXPECT_EQ(RunBuild({pano_, "-q", "--web", page}).out, "");
}

// --yaw turns the faces as the Yaw key of a cube section does.
TEST_F(PanoramaBuildTest, YawTurnsFaceOneAsTheIniKeyDoes) {
  // A fractional, negative yaw, which the INI below carries unchanged as Yaw=-90.5.
  const Outcome run = RunBuild({pano_, "--yaw", "-90.5", "-o", dir_ / "turned.cub"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  std::string ini = "[General]\nTotalCubes=1\n[Palette_1]\nTotalFileSets=1\nFileSet_1=" + pano_ +
                    "\n[Cube_1]\nPanorama=" + pano_ + "\nFormat=CompressedLZWPal8\nYaw=-90.5\n";
  for (int face = 1; face <= 6; ++face) {
    ini += "Face" + std::to_string(face) +
           "Resolution=128,128,128,128,128,128,128,128,128,128,128,128,128,128,128,128\n";
  }
  TempDir other;
  WriteFile(other / "turned.ini", ini);
  ASSERT_TRUE(BuildDriver(other / "turned.ini", nullptr));
  const Bytes turned = ReadFileBytes(dir_ / "turned.cub");
  EXPECT_TRUE(turned == ReadFileBytes(other / "turned.cub"));
  // A build of the same panorama without --yaw, to show that the turn changed the bytes.
  ASSERT_EQ(RunBuild({pano_}).status, kExitOk);
  EXPECT_FALSE(turned == ReadFileBytes(dir_ / "trip.cub"));
}

// An INI file is still built as one, whatever else the command now takes.
TEST_F(PanoramaBuildTest, AnIniArgumentBuildsAsBefore) {
  // The demo command writes demo.ini into the demo folder, and BuildDriver builds it directly to
  // get the expected bytes.
  ASSERT_EQ(RunDemoCommand({dir_ / "demo"}), kExitOk);
  ASSERT_TRUE(BuildDriver(dir_ / "demo/demo.ini", nullptr));
  const Bytes expected = ReadFileBytes(dir_ / "demo/demo.cub");
  // Removed so that the build command must write demo.cub again for the comparison to pass.
  ASSERT_EQ(std::remove((dir_ / "demo/demo.cub").c_str()), 0);

  // An INI argument still takes -q and builds the same bytes as BuildDriver.
  const Outcome run = RunBuild({dir_ / "demo/demo.ini", "-q"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(ReadFileBytes(dir_ / "demo/demo.cub") == expected);
}

}  // namespace
}  // namespace panomix::cli
