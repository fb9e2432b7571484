/*
 * Tests the INI checker through CheckIni's findings for broken INI files, the warnings
 * ShowIniWarnings gives before a build, the advice CheckAndBuild adds after a failed build, and
 * the helpers FindingsFail and NameDistance. The fixture writes one folder of faces and samples
 * for the whole suite. Each case writes its INI into that folder, so relative patterns in the INI
 * resolve against it. Most INIs are kGood with one substring changed by Edited. Check strips the
 * INI path from each finding, so the expected lines do not depend on the temporary folder.
 */
#include "pipeline/IniCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/Tga.h"
#include "platform/StatusSink.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::TempDir;
using test::WriteFile;

// A folder with faces of several shapes and palette samples good and bad, written once.
class IniCheckTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; every test reads these files, so no test changes
  // them.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // faces/ and samples/ are created before any file is written into them.
    std::filesystem::create_directories(*dir_ / "faces");
    std::filesystem::create_directories(*dir_ / "samples");
    for (int face = 1; face <= 6; ++face) {
      const std::string n = std::to_string(face);
      // Four sets of six: f at 512, odd at 500 (not a face size), sq with face 3 alone 512 x 256,
      // and hdr whose headers claim 8000 x 8000 with no pixels behind them.
      WriteFace("faces/f" + n + ".tga", 512, 512);
      WriteFace("faces/odd" + n + ".tga", 500, 500);
      WriteFace("faces/sq" + n + ".tga", 512, face == 3 ? 256 : 512);
      WriteHeaderOnly("faces/hdr" + n + ".tga", 8000, 8000);
    }
    // sky.tga is the only readable sample; pano.tga is 256 x 128, exactly 2:1; sky.png has a PNG
    // name but no image content, so it exercises detection by content.
    WriteFace("samples/sky.tga", 16, 16);
    WriteFace("pano.tga", 256, 128);
    WriteFile(*dir_ / "samples/sky.png", "these bytes are no picture");
  }
  // Deletes the folder object created in SetUpTestSuite, so it lasts exactly as long as the suite.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static void WriteFace(const std::string& name, int width, int height) {
    // Every pixel is 0x40 grey; only the size matters to these checks.
    const std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0x40);
    // Fails the test, naming the file, if TgaWrite24 returns 0.
    ASSERT_NE(TgaWrite24(rgb.data(), width, height, 0, (*dir_ / name).c_str()), 0) << name;
  }

  // An 18-byte true-colour TGA header with no pixels after it: only a check that reads
  // headers alone learns its size instead of finding it cut short.
  static void WriteHeaderOnly(const std::string& name, int width, int height) {
    // Type 2 is uncompressed true colour: no ID, no colour map, origin 0, then width and height
    // low byte first (8000 = 0x1F40 gives 0x40, 0x1F), 24 bits per pixel and descriptor 0x20.
    const std::uint8_t header[18] = {0,
                                     0,
                                     2,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(width),
                                     static_cast<std::uint8_t>(width >> 8),
                                     static_cast<std::uint8_t>(height),
                                     static_cast<std::uint8_t>(height >> 8),
                                     24,
                                     0x20};
    WriteFile(*dir_ / name, std::vector<std::uint8_t>(header, header + sizeof header));
  }

  // Each finding as "error: [SECTION] KEY: MESSAGE", the file left out.
  static std::vector<std::string> Check(const std::string& ini) {
    // Every Check call rewrites the same check.ini, so relative names in findings resolve inside
    // the shared folder.
    const std::string path = *dir_ / "check.ini";
    WriteFile(path, ini);
    std::vector<std::string> lines;
    // Finding is taken by value so its file can be replaced without touching CheckIni's result.
    for (Finding finding : CheckIni(path)) {
      EXPECT_EQ(finding.file, path);
      const char* word = finding.severity == FindingSeverity::kError ? "error: " : "warning: ";
      // With the file set to x.ini, FindingText begins "x.ini: ", which is cut off, leaving
      // "[SECTION] KEY: MESSAGE" behind the severity word.
      finding.file = "x.ini";
      lines.push_back(word + FindingText(finding).substr(std::string("x.ini: ").size()));
    }
    return lines;
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite; null outside the suite.
  static TempDir* dir_;
};

TempDir* IniCheckTest::dir_ = nullptr;

constexpr const char* kGood =
    "[General]\n"
    "TotalCubes=1\n"
    "[Palette_1]\n"
    "TotalFileSets=1\n"
    "FileSet_1=samples/*.tga\n"
    "[Cube_1]\n"
    "BasenameTGA=faces/f*.tga\n"
    "Format=Uncompressed565\n";

// `ini` (kGood unless given) with `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to,
                   std::string ini = std::string(kGood)) {
  // Only the first occurrence is replaced; an absent `from` is reported as a test failure.
  const std::size_t at = ini.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return ini.replace(at, from.size(), to);
}

// The storage formats in the order the checker lists them; this string ends each message about
// Format.
const std::string kFormats =
    "Uncompressed888, Uncompressed555, Uncompressed565, UncompressedPal8, CompressedFractalFIF, "
    "CompressedLZWPal8, CompressedLZW555, CompressedLZW565, CompressedLZW888, "
    "CompressedLZW1555, CompressedLZW4444, CompressedLZW8888, Uncompressed1555, "
    "Uncompressed4444, Uncompressed8888";

// One INI and the findings Check must return for it, in order.
struct CheckCase {
  const char* name;
  std::string ini;
  std::vector<std::string> findings;
};

TEST_F(IniCheckTest, EachBrokenIniGivesItsFindings) {
  // Lists are compared whole and in order. TotalCubes=9 names Cube_2 to Cube_4 one by one and
  // folds Cube_5 to Cube_9 into one line of 5. A default tile of 128 needs faces of 4 x 128 = 512,
  // while one tile of 512 raises that to 4 x 512 = 2048, so the 512-pixel faces fail. A tile of
  // 100 counts as 512 and fails them the same way.
  const CheckCase cases[] = {
      {"good", kGood, {}},
      {"key typo hides the count",
       Edited("TotalCubes=1", "TotalCube=1"),
       {"warning: [General] TotalCube: did you mean TotalCubes? The build reads no key TotalCube",
        "warning: [Cube_1] the section is not read: TotalCubes in [General] is 0; raise it or "
        "remove the section",
        "error: [General] TotalCubes: is missing, so the cube file would hold none of the "
        "sections Cube_1; TotalCube: did you mean TotalCubes=1?"}},
      {"face resolution typo",
       Edited("Format=Uncompressed565\n", "Format=Uncompressed565\nFace1Resolutions=64\n"),
       {"warning: [Cube_1] Face1Resolutions: did you mean Face1Resolution? The build reads no "
        "key Face1Resolutions"}},
      {"section name without underscore",
       Edited("[Cube_1]", "[Cube1]"),
       {"error: [Cube_1] section [Cube_1] is missing: TotalCubes in [General] is 1; add the "
        "section or lower the count; [Cube1] at line 6 looks like it: rename it [Cube_1]"}},
      {"unknown section",
       Edited("[Cube_1]", "[Extras]\nNote=1\n[Cube_1]"),
       {"warning: [Extras] unknown section, which the build does not read; it reads General, "
        "Palette_1 and Cube_1"}},
      {"section written twice",
       std::string(kGood) + "[cube_1]\nFormat=Uncompressed888\n",
       {"warning: [cube_1] the section is written again at line 9, whose keys are not read: only "
        "the first, at line 6, is; merge the two"}},
      {"key written twice",
       Edited("Format=Uncompressed565\n", "Format=Uncompressed565\nformat=Uncompressed888\n"),
       {"warning: [Cube_1] format: written again at line 9, which is not read: only the value "
        "at line 8 is; remove one of them"}},
      {"key before any section",
       "TotalCubes=1\n" + std::string(kGood),
       {"warning: TotalCubes: line 1 comes before the first section and is not read; put it "
        "under its section"}},
      {"negative count",
       Edited("TotalCubes=1", "TotalCubes=-1"),
       {"warning: [Cube_1] the section is not read: TotalCubes in [General] is 0; raise it or "
        "remove the section",
        "error: [General] TotalCubes: is -1: a count cannot be negative; give the number of "
        "[Cube_N] sections"}},
      {"more cubes than sections",
       Edited("TotalCubes=1", "TotalCubes=9"),
       {"error: [Cube_2] section [Cube_2] is missing: TotalCubes in [General] is 9; add the "
        "section or lower the count",
        "error: [Cube_3] section [Cube_3] is missing: TotalCubes in [General] is 9; add the "
        "section or lower the count",
        "error: [Cube_4] section [Cube_4] is missing: TotalCubes in [General] is 9; add the "
        "section or lower the count",
        "error: 5 more cube sections from [Cube_5] on are missing: TotalCubes in [General] is 9"}},
      {"format that does not exist",
       Edited("Uncompressed565", "CompressedLZW88"),
       {"error: [Cube_1] Format: CompressedLZW88 is not a storage format; use one of " + kFormats}},
      {"format missing",
       Edited("Format=Uncompressed565\n", ""),
       {"error: [Cube_1] Format: is missing: write Format=NAME, NAME one of " + kFormats}},
      {"file set that matches nothing",
       Edited("samples/*.tga", "samples/*.jpg"),
       {"warning: [Palette_1] FileSet_1: samples/*.jpg matches no file in " + dir_->Path() +
            "; name image files (TGA, PNG, JPEG, TIFF) relative to the INI file's folder",
        "warning: [Palette_1] the palette would come from no sample at all: it would hold none "
        "of your colours; make the file sets match readable images"}},
      {"file set of unreadable samples",
       Edited("samples/*.tga", "samples/*.png"),
       {"warning: [Palette_1] FileSet_1: sample skipped: " + dir_->Path() +
            "/samples/sky.png is not an image file Panomix can read: Panomix reads PNG, JPEG, "
            "TIFF and TGA files, recognised by their content; save the image as one of these",
        "warning: [Palette_1] the palette would come from no sample at all: it would hold none "
        "of your colours; make the file sets match readable images"}},
      {"no usable sample for a palette cube",
       Edited("Uncompressed565", "CompressedLZWPal8", Edited("samples/*.tga", "samples/*.jpg")),
       {"warning: [Palette_1] FileSet_1: samples/*.jpg matches no file in " + dir_->Path() +
            "; name image files (TGA, PNG, JPEG, TIFF) relative to the INI file's folder",
        "error: [Palette_1] no sample can be used, and Cube_1 (CompressedLZWPal8) takes its "
        "colours from the palette, so the build fails; make the file sets match readable "
        "images"}},
      {"file set past the count",
       Edited("FileSet_1=samples/*.tga\n", "FileSet_1=samples/*.tga\nFileSet_2=more/*.tga\n"),
       {"warning: [Palette_1] FileSet_2: not read: TotalFileSets is 1; raise it to 2 to use this "
        "file set"}},
      {"file set count missing",
       Edited("TotalFileSets=1\n", ""),
       {"error: [Palette_1] TotalFileSets: is missing or 0: the colour map is made from the "
        "samples of its file sets; write TotalFileSets=1 and FileSet_1=PATTERN, e.g. "
        "samples/*.tga"}},
      {"file set missing",
       Edited("TotalFileSets=1", "TotalFileSets=2"),
       {"error: [Palette_1] FileSet_2: is missing: TotalFileSets is 2; add FileSet_2=PATTERN "
        "(e.g. samples/*.tga) or lower the count"}},
      {"too many colours",
       Edited("TotalFileSets=1", "NumberOfColors=300\nTotalFileSets=1"),
       {"error: [Palette_1] NumberOfColors: is 300: at most 256 colours; use a number from 1 to "
        "256"}},
      {"palette section missing",
       Edited("[Palette_1]\nTotalFileSets=1\nFileSet_1=samples/*.tga\n", ""),
       {"error: [Palette_1] section [Palette_1] is missing: the colour map is made from the "
        "samples its file sets name; add it with TotalFileSets=1 and FileSet_1=PATTERN"}},
      {"faces of a size that cannot be tiled",
       Edited("faces/f*", "faces/odd*"),
       {"error: [Cube_1] BasenameTGA: the faces are 500 pixels square, which cannot be cut into "
        "the tiles asked for: faces must be 512, 1024 or 2048 pixels square (4 x 4 tiles of 128 "
        "pixels, or twice or four times that)"}},
      {"a face that is not square",
       Edited("faces/f*", "faces/sq*"),
       {"error: [Cube_1] BasenameTGA: face 3 is 512x256 pixels: faces must be 512, 1024 or 2048 "
        "pixels square"}},
      {"tiles larger than the faces hold",
       Edited("Format=Uncompressed565\n",
              "Format=Uncompressed565\nFace2Resolution=512,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"),
       {"error: [Cube_1] BasenameTGA: the faces are 512 pixels square, which cannot be cut into "
        "the tiles asked for: faces must be 2048, 4096 or 8192 pixels square (4 x 4 tiles of 512 "
        "pixels, or twice or four times that)"}},
      {"resolutions that are no tile size",
       Edited("Format=Uncompressed565\n",
              "Format=Uncompressed565\nFace1Resolution=64,100,64,64,64,64,64,64,64,64,64,64,64,"
              "64,64,64\nFace4Resolution=64,64\n"),
       {"warning: [Cube_1] Face1Resolution: tile 1 is 100, which is stored at 512; use 0 (no "
        "tile), 64, 128, 256 or 512",
        "warning: [Cube_1] Face4Resolution: gives 2 of 16 tile resolutions: tiles 2 to 15 is "
        "stored at 128; write 16 numbers separated by commas",
        "error: [Cube_1] BasenameTGA: the faces are 512 pixels square, which cannot be cut into "
        "the tiles asked for: faces must be 2048, 4096 or 8192 pixels square (4 x 4 tiles of 512 "
        "pixels, or twice or four times that)"}},
      {"faces that are missing",
       Edited("faces/f*", "faces/g*"),
       {"error: [Cube_1] BasenameTGA: face 1 (faces/g1.tga) is missing: the six faces are the "
        "pattern with * replaced by 1 to 6",
        "error: [Cube_1] BasenameTGA: face 2 (faces/g2.tga) is missing: the six faces are the "
        "pattern with * replaced by 1 to 6",
        "error: [Cube_1] BasenameTGA: face 3 (faces/g3.tga) is missing: the six faces are the "
        "pattern with * replaced by 1 to 6",
        "error: [Cube_1] BasenameTGA: face 4 (faces/g4.tga) is missing: the six faces are the "
        "pattern with * replaced by 1 to 6",
        "error: [Cube_1] BasenameTGA: face 5 (faces/g5.tga) is missing: the six faces are the "
        "pattern with * replaced by 1 to 6",
        "error: [Cube_1] BasenameTGA: face 6 (faces/g6.tga) is missing: the six faces are the "
        "pattern with * replaced by 1 to 6"}},
      {"face pattern without its wildcard",
       Edited("faces/f*.tga", "faces/f1.tga"),
       {"error: [Cube_1] BasenameTGA: faces/f1.tga has no *: write * where the face number 1 to "
        "6 goes, e.g. faces/cube*.tga"}},
      {"faces not named",
       Edited("BasenameTGA=faces/f*.tga\n", ""),
       {"error: [Cube_1] BasenameTGA: is missing: write BasenameTGA=faces/cube*.tga, the * "
        "standing for the face number 1 to 6, or Panorama=PHOTO"}},
      {"a panorama in place of faces, with its keys",
       Edited("BasenameTGA=faces/f*.tga\n", "Panorama=pano.tga\nFaceSize=512\nYaw=90\n"),
       {}},
      {"projection keys the build refuses",
       Edited("BasenameTGA=faces/f*.tga\n", "Panorama=pano.tga\nFaceSize=100\nYaw=nan\n"),
       {"error: [Cube_1] FaceSize: 100 is not a face size: use 512, 1024 or 2048",
        "error: [Cube_1] Yaw: nan is not a number of degrees: write e.g. Yaw=90 to turn face 1 a "
        "quarter turn to the right"}},
      {"projection keys beside faces",
       Edited("BasenameTGA=faces/f*.tga\n", "BasenameTGA=faces/f*.tga\nYaw=90\nFaceSize=1024\n"),
       {"warning: [Cube_1] FaceSize: is read only with Panorama: the faces that BasenameTGA "
        "names are used as they are; remove it",
        "warning: [Cube_1] Yaw: is read only with Panorama: the faces that BasenameTGA names are "
        "used as they are; remove it"}},
      {"a panorama beside the faces",
       Edited("BasenameTGA=faces/f*.tga\n", "BasenameTGA=faces/f*.tga\nPanorama=pano.tga\n"),
       {"error: [Cube_1] Panorama: is given with BasenameTGA: keep BasenameTGA for six face "
        "files or Panorama for one panorama"}},
      {"a panorama that is not twice as wide as high",
       Edited("BasenameTGA=faces/f*.tga\n", "Panorama=faces/f1.tga\n"),
       {"error: [Cube_1] Panorama: cannot project " + dir_->Path() +
        "/faces/f1.tga: the panorama is 512x512 pixels: an equirectangular panorama is exactly "
        "twice as wide as it is high (2:1)"}},
      {"a panorama key with no file",
       Edited("BasenameTGA=faces/f*.tga\n", "Panorama=\n"),
       {"error: [Cube_1] Panorama: names no file: write e.g. Panorama=photo.jpg"}},
      {"a panorama that cannot be read",
       Edited("BasenameTGA=faces/f*.tga\n", "Panorama=samples/sky.png\n"),
       {"error: [Cube_1] Panorama: " + dir_->Path() +
        "/samples/sky.png is not an image file Panomix can read: Panomix reads PNG, JPEG, "
        "TIFF and TGA files, recognised by their content; save the image as one of these"}},
  };
  // The cases share check.ini, which each Check rewrites, so they run one after another.
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // On a mismatch EXPECT_EQ prints both vectors, with the case name from SCOPED_TRACE.
    EXPECT_EQ(Check(c.ini), c.findings);
  }
}

// What the check before every build shows: warnings only, and no face opened.
TEST_F(IniCheckTest, BuildShowsTheQuickCheckWarningsAlone) {
  // Records every call in order: status and error lines tagged, warnings as given. An empty list
  // therefore means the quick check made no call at all.
  struct RecordingSink final : StatusSink {
    std::vector<std::string> shown;
    void SetStatusText(const std::string& text) override { shown.push_back("status " + text); }
    void ShowErrorAndWait(const std::string& text) override { shown.push_back("error " + text); }
    void ShowWarning(const std::string& text) override { shown.push_back(text); }
  };
  // quick.ini sits in the shared folder, so its patterns resolve as in Check.
  const std::string path = *dir_ / "quick.ini";
  struct Case {
    const char* name;
    std::string ini;
    std::vector<std::string> shown;
  };
  // Missing faces and errors give nothing, because the quick check opens no face and leaves errors
  // to the build. Warnings arrive prefixed with the INI path.
  const Case cases[] = {
      {"faces are not opened", Edited("faces/f*", "faces/g*"), {}},
      {"errors are left to the build", Edited("Uncompressed565", "Bogus"), {}},
      // The build names the skipped sample itself as it reads the samples.
      {"a sample of no known format",
       Edited("samples/*.tga", "samples/*.png"),
       {path + ": [Palette_1] the palette would come from no sample at all: it would hold none "
               "of your colours; make the file sets match readable images"}},
      {"a key typo",
       Edited("Format=", "Fromat=Uncompressed888\nFormat="),
       {path + ": [Cube_1] Fromat: did you mean Format? The build reads no key Fromat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten per case, so each ShowIniWarnings reads only that case's INI.
    WriteFile(path, c.ini);
    RecordingSink sink;
    ShowIniWarnings(path, sink);
    EXPECT_EQ(sink.shown, c.shown);
  }
}

// A failed build is followed by what to do, as warnings after its own error lines.
TEST_F(IniCheckTest, FailedBuildIsFollowedByTheCheckErrors) {
  // Status text is dropped, so only error and warning lines are compared, in order.
  struct RecordingSink final : StatusSink {
    std::vector<std::string> shown;
    void SetStatusText(const std::string&) override {}
    void ShowErrorAndWait(const std::string& text) override { shown.push_back("error " + text); }
    void ShowWarning(const std::string& text) override { shown.push_back("warning " + text); }
  };
  const std::string path = *dir_ / "advice.ini";
  struct Case {
    const char* name;
    std::string ini;
    bool built;
    std::vector<std::string> shown;
  };
  // A build that succeeds may still warn. A failed build shows its own error line first, then the
  // checker's errors as warnings.
  const Case cases[] = {
      {"built",
       Edited("TotalCubes=1", "TotalCubes=0"),
       true,
       {"warning " + path +
        ": [Cube_1] the section is not read: TotalCubes in [General] is 0; raise it or remove "
        "the section"}},
      {"format unknown",
       Edited("Uncompressed565", "RGB565"),
       false,
       {"error Unable to build Cube_1...",
        "warning " + path + ": [Cube_1] Format: RGB565 is not a storage format; use one of " +
            kFormats}},
      {"faces of 500 pixels",
       Edited("faces/f*", "faces/odd*"),
       false,
       {"error Unable to build Cube_1...",
        "warning " + path +
            ": [Cube_1] BasenameTGA: the faces are 500 pixels square, which cannot be cut into "
            "the tiles asked for: faces must be 512, 1024 or 2048 pixels square (4 x 4 tiles of "
            "128 pixels, or twice or four times that)"}},
      // The build refuses these from their headers; its advice reads no more than they.
      {"faces whose headers alone are read",
       Edited("faces/f*", "faces/hdr*"),
       false,
       {"error Unable to build Cube_1...",
        "warning " + path +
            ": [Cube_1] BasenameTGA: the faces of section Cube_1 would take 1152000000 bytes "
            "once loaded, more than the 402653184 that six faces of 4096 x 4096 pixels take: "
            "make the faces smaller"}},
  };
  // For hdr the size comes from headers alone: 6 x 8000 x 8000 x 3 = 1152000000 bytes, above 6 x
  // 4096 x 4096 x 4 = 402653184.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.ini);
    RecordingSink sink;
    // CheckAndBuild returns whether the build succeeded, and the sink receives everything shown
    // around it.
    EXPECT_EQ(CheckAndBuild(path, sink, 1), c.built);
    EXPECT_EQ(sink.shown, c.shown);
  }
}

TEST_F(IniCheckTest, UnreadableFileIsOneError) {
  // A path with no file behind it gives exactly one finding, an error, and nothing else.
  const std::vector<Finding> findings = CheckIni(dir_->Path() + "/absent.ini");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].severity, FindingSeverity::kError);
  EXPECT_EQ(findings[0].message, "cannot read the INI file: it cannot be opened; check the path");
}

// An error fails in either mode, a warning fails only when strict is true, and no findings never
// fail.
TEST(FindingsFailTest, ErrorsFailAndWarningsOnlyWhenStrict) {
  const Finding warning{FindingSeverity::kWarning, "a.ini", "", "", "w"};
  const Finding error{FindingSeverity::kError, "a.ini", "", "", "e"};
  struct Case {
    std::vector<Finding> findings;
    bool strict;
    bool fails;
  };
  const Case cases[] = {
      {{}, false, false},
      {{}, true, false},
      {{warning}, false, false},
      {{warning}, true, true},
      {{warning, error}, false, true},
      {{error}, true, true},
  };
  for (const Case& c : cases) {
    // Names each case by its count of findings and its strict flag, since the cases have no names.
    SCOPED_TRACE(testing::Message() << c.findings.size() << " findings, strict " << c.strict);
    EXPECT_EQ(FindingsFail(c.findings, c.strict), c.fails);
  }
}

// Case is ignored ("format" to "Format" is 0), and swapping two letters counts as two edits
// ("Fromat" to "Format"). "Yaw" to "FaceSize" is 7: Y becomes F, a is kept, w becomes c, and five
// letters are added.
TEST(NameDistanceTest, CountsEditsWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t distance;
  };
  const Case cases[] = {
      {"TotalCube", "TotalCubes", 1}, {"Cube1", "Cube_1", 1}, {"format", "Format", 0},
      {"Fromat", "Format", 2},        {"", "abc", 3},         {"Yaw", "FaceSize", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(NameDistance(c.a, c.b), c.distance);
  }
}

}  // namespace
}  // namespace panomix
