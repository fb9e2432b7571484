/*
 * Tests the faces command, which projects an equirectangular panorama onto six cube-face pictures
 * written into a folder. Before each test the fixture renders a 1024x512 scene to pano.tga in a
 * fresh temporary folder. RunFaces returns the command's status together with everything it
 * printed to stdout and stderr. Load and Plane read a written TGA face back as an owned image and
 * its raw RGB bytes, and PngSize reads a PNG face's dimensions straight from its header. The tests
 * then compare face sizes, pixel bytes and the exact lines printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "image/Tga.h"
#include "support/AnalyticScene.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

using test::FileExists;
using test::TempDir;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunFaces(const Arguments& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Stdout is read back before the return statement, and stderr is read inside the braced list, so
  // both captures are always closed before RunFaces returns.
  const int status = RunFacesCommand(args);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

struct TgaDeleter {
  // Hands each image to TgaFree when its TgaPtr goes out of scope, so an assertion that stops a
  // test early does not leave a loaded face behind.
  void operator()(TgaImage* image) const { TgaFree(image); }
};
using TgaPtr = std::unique_ptr<TgaImage, TgaDeleter>;

TgaPtr Load(const std::string& path) {
  TgaRefusal why = TgaRefusal::kNone;
  // On failure TgaLoadFile leaves a reason in why, which the EXPECT below prints; the null pointer
  // is still returned, so callers must check it before dereferencing.
  TgaPtr image(TgaLoadFile(path.c_str(), nullptr, &why));
  EXPECT_NE(image, nullptr) << path << ": " << TgaRefusalText(why);
  return image;
}

std::vector<std::uint8_t> Plane(const TgaImage& image) {
  // Copies width*height*3 bytes, taking each pixel as 3 bytes with no row padding; the size_t cast
  // keeps the product out of int. A 512x512 face gives 786432 bytes.
  return {image.pixels, image.pixels + static_cast<std::size_t>(image.width) * image.height * 3};
}

// Width and height from a PNG file's header chunk.
void PngSize(const std::string& path, int& width, int& height) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  // A PNG opens with an 8-byte signature followed by the IHDR chunk's 4-byte length and 4-byte
  // type, so width is at bytes 16 to 19 and height at 20 to 23; 24 bytes is the least that holds
  // both. On a shorter file the ASSERT returns from this function early and leaves width and
  // height untouched.
  ASSERT_GE(bytes.size(), 24u);
  const auto be32 = [&](std::size_t at) {
    // Big-endian: the bytes 0, 0, 2, 0 give 512.
    return static_cast<int>(std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                            std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3]);
  };
  width = be32(16);
  height = be32(20);
}

class FacesCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint8_t> rgb = test::RenderSceneEquirect(1024, 512, 1);
    // TgaWrite24 must return 1 here; if it does not, every test of this fixture stops before
    // running the command.
    ASSERT_EQ(TgaWrite24(rgb.data(), 1024, 512, 0, pano_.c_str()), 1);
  }
  TempDir dir_;
  // Initialised after dir_ because members are built in declaration order, so dir_ has to stay
  // declared above it.
  const std::string pano_ = dir_ / "pano.tga";
};

TEST_F(FacesCommandTest, WritesSixFacesAndTheLineThatNamesThem) {
  const std::string out = dir_ / "faces";
  const Outcome run = RunFaces({pano_, "-o", out});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  std::string expected;
  for (int face = 1; face <= 6; ++face) {
    const std::string path = out + "/pano_" + std::to_string(face) + ".tga";
    // The expected stdout lists the six paths in face order 1 to 6, followed by the BasenameTGA
    // line with * standing for the face number.
    expected += path + "\n";
    const TgaPtr image = Load(path);
    ASSERT_NE(image, nullptr);
    // 1024 / pi is 326: the nearest side a cube takes is 512.
    EXPECT_EQ(image->width, 512);
    EXPECT_EQ(image->height, 512);
    EXPECT_EQ(image->bitsPerPixel, 24);
  }
  EXPECT_EQ(run.out, expected + "BasenameTGA=" + out + "/pano_*.tga\n");
}

// 2276 / pi is 724.5, just above the ratio midpoint of 512 and 1024 (724.1), which
// would give 1024 by default.
TEST_F(FacesCommandTest, SizeAndFormatAreTheOnesAskedFor) {
  const std::string wide = dir_ / "wide.tga";
  const std::vector<std::uint8_t> rgb = test::RenderSceneEquirect(2276, 1138, 1);
  ASSERT_EQ(TgaWrite24(rgb.data(), 2276, 1138, 0, wide.c_str()), 1);
  const std::string out = dir_ / "png";
  // The panorama is 2:1, so only the --size 512 given here keeps the faces at 512 rather than
  // 1024.
  const Outcome run = RunFaces({wide, "-o", out, "--size", "512", "--format", "png"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  for (int face = 1; face <= 6; ++face) {
    int width = 0, height = 0;
    PngSize(out + "/wide_" + std::to_string(face) + ".png", width, height);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
  }
  // Searched for rather than matched whole, because other lines print before it.
  EXPECT_NE(run.out.find("BasenameTGA=" + out + "/wide_*.png\n"), std::string::npos) << run.out;
  // PNG faces under a key named for TGA: the output says that the key takes them.
  EXPECT_NE(run.err.find("BasenameTGA= takes faces of any image type it reads (PNG, JPEG, TIFF "
                         "or TGA)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Projecting 2276x1138 pixels onto six faces of 512 pixels"),
            std::string::npos);
}

// Turning by 90 degrees to the right makes face 1 look where face 4 looked; 1024 pixels
// across make that exactly 256 pixels, so the faces match to the byte.
TEST_F(FacesCommandTest, YawTurnsTheFacesToTheRight) {
  ASSERT_EQ(RunFaces({pano_, "-o", dir_ / "ahead"}).status, kExitOk);
  ASSERT_EQ(RunFaces({pano_, "-o", dir_ / "turned", "--yaw", "90"}).status, kExitOk);
  const TgaPtr turned1 = Load(dir_ / "turned/pano_1.tga");
  const TgaPtr ahead1 = Load(dir_ / "ahead/pano_1.tga");
  const TgaPtr ahead4 = Load(dir_ / "ahead/pano_4.tga");
  ASSERT_TRUE(turned1 && ahead1 && ahead4);
  // Whole pixel planes are compared byte for byte, which holds only because the turn is a whole
  // number of pixels.
  EXPECT_EQ(Plane(*turned1), Plane(*ahead4));
  EXPECT_NE(Plane(*turned1), Plane(*ahead1));
}

// Faces go through the same replace-on-success path as every other picture, which has no
// limit on the length of a path.
TEST_F(FacesCommandTest, TgaFacesTakePathsOfAnyLength) {
  // The 150-character folder name alone makes every face path longer than 128 bytes; the trailing
  // slash plus the "/pano_" added below puts a double slash into each path.
  const std::string out = dir_ / (std::string(150, 'f') + "/");
  const Outcome run = RunFaces({pano_, "-o", out});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  for (int face = 1; face <= 6; ++face) {
    const std::string path = out + "/pano_" + std::to_string(face) + ".tga";
    ASSERT_GE(path.size(), 128u);
    const TgaPtr image = Load(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 512);
  }
}

TEST_F(FacesCommandTest, FoldersThatCannotTakeTheFacesAreNamedWithTheReason) {
  const std::string plain = dir_ / "plain";
  test::WriteFile(plain, "a file, not a folder");
  struct Case {
    std::string folder;
    std::string reason;
  };
  const Case cases[] = {
      {plain, "a file that is not a folder has that name; name a folder"},
      {dir_ / "missing/faces", "No such file or directory"},
      {plain + "/faces", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Each folder is tried with both output formats, and the same message is expected whichever
    // format is asked for.
    for (const char* format : {"tga", "png"}) {
      const Outcome run = RunFaces({pano_, "-o", c.folder, "--format", format});
      EXPECT_EQ(run.status, kExitFailed);
      EXPECT_NE(run.err.find("panomix faces: cannot create " + c.folder + ": " + c.reason + "\n"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  // Checks that the failed runs left the plain file's text unchanged.
  EXPECT_EQ(test::ReadFileText(plain), "a file, not a folder");
}

// Each usage error is the one line that is wrong, then where the help is; nothing is
// written.
TEST_F(FacesCommandTest, UsageErrorsSayWhatToDo) {
  const std::string out = dir_ / "faces";
  struct Case {
    Arguments args;
    const char* line;
  };
  const Case cases[] = {
      {{}, "no panorama given"},
      {{pano_}, "no output folder given (-o DIR)"},
      {{pano_, "-o", out, "--size", "700"}, "bad value 700 for --size: use 512, 1024 or 2048"},
      {{pano_, "-o", out, "--format", "jpg"}, "bad value jpg for --format: use png or tga"},
      {{pano_, "-o", out, "--yaw", "left"},
       "bad value left for --yaw: give degrees from -360 to 360"},
      // Beyond a turn the projection's column shift is no longer finite.
      {{pano_, "-o", out, "--yaw", "5e307"},
       "bad value 5e307 for --yaw: give degrees from -360 to 360"},
      {{pano_, "-o", out, "--yaw", "nan"},
       "bad value nan for --yaw: give degrees from -360 to 360"},
      {{pano_, "-o", out, "--quality", "9"}, "unknown option --quality"},
      {{pano_, "-o", out, "--yaw"}, "missing value or unknown option --yaw"},
      {{pano_, "-o", "--size", "512"}, "missing value or unknown option -o"},
      {{pano_, pano_, "-o", out}, "one panorama at a time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome run = RunFaces(c.args);
    EXPECT_EQ(run.status, kExitUsage);
    // The whole of stderr must be exactly the one line and the help hint: no other output is
    // allowed.
    EXPECT_EQ(run.err, std::string("panomix faces: ") + c.line + "\ntry 'panomix faces --help'\n");
    EXPECT_EQ(run.out, "");
  }
  // None of the failed runs created the output folder.
  EXPECT_FALSE(FileExists(out));
  const Outcome help = RunFaces({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  // rfind with position 0 succeeds only when the help text starts with the usage line.
  EXPECT_EQ(help.out.rfind("usage: panomix faces PANO -o DIR", 0), 0u);
}

TEST_F(FacesCommandTest, FailuresNameTheFileAndTheReason) {
  const std::string wide = dir_ / "wide.tga";
  const std::vector<std::uint8_t> rgb(300 * 200 * 3, 90);
  ASSERT_EQ(TgaWrite24(rgb.data(), 300, 200, 0, wide.c_str()), 1);
  const std::string notPicture = dir_ / "notes.txt";
  test::WriteFile(notPicture, "[General]\nTotalCubes=1\n");
  struct Case {
    std::string input;
    std::string message;
  };
  // 300x200 is not 2:1: the message offers half the width as the height (300x150) or twice the
  // height as the width (400x200). For the two unreadable inputs only the prefix is checked, since
  // the reason text follows.
  const Case cases[] = {
      {wide, "panomix faces: cannot project " + wide +
                 ": the panorama is 300x200 pixels: an equirectangular panorama is exactly "
                 "twice as wide as it is high (2:1); crop it to 300x150 or pad it to 400x200 "
                 "and try again\n"},
      {dir_ / "missing.tga", "panomix faces: cannot read " + (dir_ / "missing.tga") + ": "},
      {notPicture, "panomix faces: cannot read " + notPicture + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Outcome run = RunFaces({c.input, "-o", dir_ / "faces"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A failed projection or read leaves no faces folder behind.
  EXPECT_FALSE(FileExists(dir_ / "faces"));
}

}  // namespace
}  // namespace panomix::cli
