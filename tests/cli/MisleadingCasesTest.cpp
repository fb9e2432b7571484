// The cases that once told a new user something other than what happened: each now ends
// with the one message that says what is wrong, and the exit status that goes with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/PictureWrite.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

using test::TempDir;

// Unsets the variables that tell a display is there, and sets them back.
class NoDisplay {
 public:
  // Saves each variable's value, or nullopt when it is unset, in the same order as kNames, then
  // unsets it.
  NoDisplay() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~NoDisplay() {
    // Restores only the variables that were set before; any that were unset to begin with stay
    // unset.
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
    }
  }
  // Copying is deleted, so no two objects can restore the same saved values.
  NoDisplay(const NoDisplay&) = delete;
  NoDisplay& operator=(const NoDisplay&) = delete;

 private:
  // QT_QPA_PLATFORM is cleared too, although the expected message names only the first two.
  static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::optional<std::string>> saved_;
};

struct Case {
  const char* name;
  // A plain function pointer lets one table mix the check, build and view commands.
  int (*command)(const Arguments&);
  Arguments args;
  int status;
  std::string out;
  std::string err;
};

TEST(MisleadingCasesTest, EachSaysWhatIsWrongWithItsStatus) {
  TempDir dir;
  const std::string photo = dir / "trip.png";
  const std::string wide = dir / "wide.png";
  const std::string cube = dir / "trip.cub";
  std::string why;
  const std::vector<std::uint8_t> rgb(64 * 32 * 3, 120);
  ASSERT_TRUE(WritePngRgb(photo, rgb.data(), 64, 32, why)) << why;
  // 48x32 is not 2:1, so the expected message suggests 48x24 (half the width) or 64x32 (twice the
  // height).
  ASSERT_TRUE(WritePngRgb(wide, rgb.data(), 48, 32, why)) << why;
  testing::internal::CaptureStdout();
  // Builds trip.cub from the photo for the cube-file cases below; stdout is captured only so the
  // build's line stays out of the log.
  ASSERT_EQ(RunBuildCommand({photo, "-q"}), kExitOk);
  testing::internal::GetCapturedStdout();

  const Case cases[] = {
      {"check of a photo",
       RunCheckCommand,
       {photo},
       kExitOk,
       photo + ": no problems found: a 360-degree photo; panomix build " + photo +
           " makes one cube of faces of 512 pixels\n",
       ""},
      {"check of a photo that is not 2:1",
       RunCheckCommand,
       {wide},
       kExitFailed,
       "error: cannot build from " + wide +
           ": the panorama is 48x32 pixels: an equirectangular panorama is exactly twice as "
           "wide as it is high (2:1); crop it to 48x24 or pad it to 64x32 and try again\n",
       ""},
      {"check of a cube file",
       RunCheckCommand,
       {cube},
       kExitUsage,
       "",
       "panomix check: " + cube + " is a cube file, not a cube specifier: panomix inspect " + cube +
           " checks it\ntry 'panomix check --help'\n"},
      {"a photo stored as CompressedFractalFIF",
       RunBuildCommand,
       {photo, "--format", "CompressedFractalFIF", "-o", dir / "empty.cub"},
       kExitUsage,
       "",
       "panomix build: bad value CompressedFractalFIF for --format: CompressedFractalFIF "
       "stores no pixels (no encoder for it exists), so the cube would hold no picture; "
       "choose another format, e.g. --format CompressedLZWPal8\ntry 'panomix build --help'\n"},
      {"view with no display",
       RunViewCommand,
       {cube},
       kExitFailed,
       "",
       "panomix view: there is no display to open a window on (neither DISPLAY nor "
       "WAYLAND_DISPLAY is set); in a desktop session it opens a window, and without one "
       "panomix render " +
           cube + " -o view.png --cube 1 writes the view as a picture\n"},
  };
  // Made after the photo build and before the loop; it restores the display variables when the
  // test ends.
  const NoDisplay noDisplay;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = c.command(c.args);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
  // The refused format wrote nothing, not even an empty cube file.
  EXPECT_FALSE(test::FileExists(dir / "empty.cub"));
}

// TotalCube=2 for TotalCubes=2 once gave a file of no cubes and exit 0; the build and check
// now both fail, naming the sections and the key meant.
TEST(MisleadingCasesTest, ATotalCubesTypoWithCubeSectionsFailsBuildAndCheck) {
  TempDir dir;
  const std::vector<std::uint8_t> sample = {0,  0,  2,  0,  0,  0,  0,  0,  0,  0,
                                            0,  0,  2,  0,  2,  0,  24, 0,  10, 20,
                                            30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
  // Written as s.tga, the single palette sample that FileSet_1 names.
  test::WriteFile(dir / "s.tga", std::string(sample.begin(), sample.end()));
  const std::string ini = dir / "t.ini";
  test::WriteFile(ini,
                  "[General]\nTotalCube=2\n\n[Palette_1]\nTotalFileSets=1\nFileSet_1=s.tga\n\n"
                  "[Cube_1]\nBasenameTGA=f_*.tga\nFormat=CompressedLZWPal8\n\n"
                  "[Cube_2]\nBasenameTGA=g_*.tga\nFormat=CompressedLZWPal8\n");
  // Both the build and the check messages must end with this hint.
  const std::string meant = "TotalCube: did you mean TotalCubes=2?";

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunBuildCommand({ini}), kExitFailed);
  testing::internal::GetCapturedStdout();
  // The build reports the typo on stderr, while the check below reports it on stdout, so each run
  // captures the stream where its message goes.
  const std::string buildErr = testing::internal::GetCapturedStderr();
  EXPECT_NE(buildErr.find("which has the sections Cube_1 and Cube_2: " + meant), std::string::npos)
      << buildErr;
  // The failed build leaves no cube file.
  EXPECT_FALSE(test::FileExists(dir / "t.cub"));

  testing::internal::CaptureStdout();
  EXPECT_EQ(RunCheckCommand({ini}), kExitFailed);
  const std::string checkOut = testing::internal::GetCapturedStdout();
  EXPECT_NE(checkOut.find("error: " + ini +
                          ": [General] TotalCubes: is missing, so the cube file would "
                          "hold none of the sections Cube_1 and Cube_2; " +
                          meant),
            std::string::npos)
      << checkOut;
}

}  // namespace
}  // namespace panomix::cli
