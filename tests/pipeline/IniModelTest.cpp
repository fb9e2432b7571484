// The cube specifier read into its model, and the rules the build and check share: each
// refusal in the build's words and check's, found without building.
#include "pipeline/IniModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "image/Tga.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/IniCheck.h"
#include "pipeline/IniRules.h"
#include "platform/Profile.h"
#include "platform/StatusSink.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::TempDir;
using test::WriteFile;

class IniModelTest : public ::testing::Test {
 protected:
  // The model of `text`, written as c.ini.
  IniModel Read(const std::string& text) {
    WriteFile(dir / "c.ini", text);
    ini = Profile();
    EXPECT_TRUE(ini.Load(dir / "c.ini"));
    return ReadIniModel(ini);
  }
  std::string Ini() const { return dir / "c.ini"; }

  // The build's refusal among `findings`, "" when they hold no error.
  static std::string Refusal(const std::vector<Finding>& findings) {
    const Finding* error = FirstError(findings);
    return error != nullptr ? error->refusal : std::string();
  }

  TempDir dir;
  Profile ini;
};

// Camera numbers: the default for no number, 0 or more than a float holds, as always.
TEST_F(IniModelTest, CameraNumbersReadOrFallBackToTheirDefaults) {
  struct Case {
    const char* key;
    const char* value;  // null: key missing
    double expected;
  };
  const Case cases[] = {
      {"CameraOrientation.z", nullptr, 1.0},
      {"CameraOrientation.z", "0", 1.0},
      {"CameraOrientation.z", "0.0", 1.0},
      {"CameraPosition.x", "0", 0.0},
      {"CameraOrientation.z", "-1", -1.0},
      {"CameraOrientation.z", "NONE", 1.0},
      {"CameraOrientation.z", "none", 1.0},
      {"CameraPosition.x", "2.5e1xyz", 25.0},
      {"CameraPosition.x", "+.5", 0.5},
      {"CameraPosition.x", "7.", 7.0},
      {"CameraPosition.x", "1e", 1.0},
      {"CameraPosition.x", "-3.25E-2", -0.0325},
      {"CameraOrientation.z", "inf", 1.0},
      {"CameraOrientation.z", "0x10", 1.0},
      // Beyond a float's range: stored as infinity it would poison the cube.
      {"CameraOrientation.z", "1e39", 1.0},
      {"CameraOrientation.z", "-1e39", 1.0},
      {"CameraOrientation.z", "1e38", 1e38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(missing)"));
    const IniModel model =
        Read(std::string("[Cube_1]\n") + (c.value ? std::string(c.key) + "=" + c.value : ""));
    ASSERT_EQ(model.cubeSectionsInFile.size(), 1u);
    const CubeModel& cube = model.cubeSectionsInFile[0];
    const int k = std::string(c.key) == "CameraPosition.x" ? 0 : 5;
    EXPECT_EQ(cube.camera[k].value, c.expected);
  }
}

TEST_F(IniModelTest, DescribesTheFileSetsAsTheirKeysNameThem) {
  const IniModel model =
      Read("[Palette_1]\nTotalFileSets=2\nFileSet_1=faces\\*.tga\nFileSet_2=more/*.tga\n");
  EXPECT_EQ(DescribeFileSets(model), "FileSet_1 (faces\\*.tga), FileSet_2 (more/*.tga)");
}

// The palette's refusals, before any sample is read; a count that is no number in range
// would make a palette of 2 colours.
TEST_F(IniModelTest, PaletteRefusalsSayWhy) {
  struct Case {
    const char* section;
    std::string expected;
  };
  const std::string file = dir / "c.ini";
  const Case cases[] = {
      {"", "no TotalFileSets in section Palette_1 in file " + file},
      {"TotalFileSets=0\n", "no TotalFileSets in section Palette_1 in file " + file},
      {"TotalFileSets=3\nFileSet_1=*.tga\nFileSet_2=None\nFileSet_3=*.tga\n",
       "cannot find FileSet_2 in section Palette_1 in file " + file},
      {"TotalFileSets=2\nFileSet_1=*.tga\n",
       "cannot find FileSet_2 in section Palette_1 in file " + file},
      {"TotalFileSets=-1\nFileSet_1=*.tga\n",
       "invalid TotalFileSets (-1) in section Palette_1 in file " + file +
           ": a count cannot be negative"},
      {"NumberOfColors=257\nTotalFileSets=1\nFileSet_1=*.tga\n",
       "invalid NumberOfColors (257) in section Palette_1 in file " + file +
           ": at most 256 colours"},
      {"NumberOfColors=abc\nTotalFileSets=1\nFileSet_1=*.tga\n",
       "invalid NumberOfColors (abc) in section Palette_1 in file " + file +
           ": use a number from 1 to 256"},
      {"NumberOfColors=-5\nTotalFileSets=1\nFileSet_1=*.tga\n",
       "invalid NumberOfColors (-5) in section Palette_1 in file " + file +
           ": use a number from 1 to 256"},
      {"NumberOfColors=0\nTotalFileSets=1\nFileSet_1=*.tga\n",
       "invalid NumberOfColors (0) in section Palette_1 in file " + file +
           ": use a number from 1 to 256"},
      {"NumberOfColors=64\nTotalFileSets=1\nFileSet_1=*.tga\n", ""},
      {"NumberOfColors=\nTotalFileSets=1\nFileSet_1=*.tga\n", ""},  // empty: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const IniModel model = Read(std::string("[Palette_1]\n") + c.section);
    EXPECT_EQ(Refusal(PaletteFindings(model)), c.expected);
    // Check tells the same error, found without building.
    EXPECT_EQ(FindingsFail(CheckIni(Ini(), CheckDepth::kQuick), false), !c.expected.empty());
  }
}

TEST_F(IniModelTest, CubeCountRefusalsSayWhatWasMeant) {
  struct Case {
    const char* text;
    std::string refusal;  // "" when the build takes it
    std::int32_t cubes;
  };
  const std::string file = dir / "c.ini";
  const Case cases[] = {
      {"[General]\nTotalCubes=abc\n",
       "invalid TotalCubes (abc) in section General in file " + file +
           ": give the number of Cube_N sections",
       0},
      {"[General]\nTotalCubes=-2\n",
       "invalid TotalCubes (-2) in section General in file " + file +
           ": a count cannot be negative",
       -2},
      {"[General]\nTotalCube=2\n[Cube_1]\n[Cube_2]\n",
       "no TotalCubes in section General in file " + file +
           ", which has the sections Cube_1 and Cube_2: TotalCube: did you mean TotalCubes=2?",
       0},
      {"[General]\n[Cube_1]\n",
       "no TotalCubes in section General in file " + file +
           ", which has the sections Cube_1: write TotalCubes=1 in [General]",
       0},
      // A file of the colour map alone, on purpose or not, is what it always was.
      {"[General]\n", "", 0},
      {"[General]\nTotalCubes=0\n[Cube_1]\n", "", 0},
      {"[General]\nTotalCubes=2x\n", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const IniModel model = Read(c.text);
    EXPECT_EQ(Refusal(GeneralFindings(model)), c.refusal);
    EXPECT_EQ(model.totalCubes.value, c.cubes);
  }
}

// Every [Cube_N] of the file is checked, whatever TotalCubes says: a section the count
// does not reach is told as a warning, for the build passes over it.
TEST_F(IniModelTest, CheckLooksAtCubeSectionsTheCountDoesNotReach) {
  Read(
      "[General]\nTotalCube=1\n[Palette_1]\nTotalFileSets=1\nFileSet_1=*.tga\n"
      "[Cube_1]\nBasenameTGA=f*.tga\nFormat=Uncompressed999\n");
  bool formatSeen = false;
  for (const Finding& finding : CheckIni(Ini(), CheckDepth::kQuick)) {
    if (finding.kind != FindingKind::kFormatUnknown) continue;
    formatSeen = true;
    EXPECT_EQ(finding.severity, FindingSeverity::kWarning);
    EXPECT_EQ(finding.section, "Cube_1");
  }
  EXPECT_TRUE(formatSeen);
}

TEST_F(IniModelTest, CubeRulesOfProjectionAndCamera) {
  struct Case {
    const char* keys;
    FindingKind kind;
    FindingSeverity severity;
  };
  const Case cases[] = {
      {"Yaw=nan\n", FindingKind::kYawInvalid, FindingSeverity::kError},
      {"Yaw=inf\n", FindingKind::kYawInvalid, FindingSeverity::kError},
      {"Yaw=0x10\n", FindingKind::kYawInvalid, FindingSeverity::kError},
      {"Yaw=1e400\n", FindingKind::kYawInvalid, FindingSeverity::kError},
      {"CameraPosition.x=nan\n", FindingKind::kCameraValueIgnored, FindingSeverity::kWarning},
      {"CameraPosition.x=1e39\n", FindingKind::kCameraValueIgnored, FindingSeverity::kWarning},
      {"CameraUpVector.y=0\n", FindingKind::kCameraValueIgnored, FindingSeverity::kWarning},
      // As floats, the up vector comes to nothing: no direction can be meant.
      {"CameraUpVector.y=1e-50\n", FindingKind::kUpVectorZero, FindingSeverity::kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const IniModel model = Read(std::string("[General]\nTotalCubes=1\n[Cube_1]\nPanorama=p.jpg\n"
                                            "Format=Uncompressed565\n") +
                                c.keys);
    const std::vector<Finding> findings = CubeFindings(model, model.cubes.at(0));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, c.kind);
    EXPECT_EQ(findings[0].severity, c.severity);
    EXPECT_EQ(findings[0].line, 6);
    EXPECT_EQ(findings[0].refusal.empty(), c.severity == FindingSeverity::kWarning);
  }
  // A yaw of many turns is a yaw like any other.
  const IniModel model = Read("[Cube_1]\nPanorama=p.jpg\nFormat=Uncompressed565\nYaw=1e308\n");
  const std::vector<Finding> findings = CubeFindings(model, model.cubeSectionsInFile.at(0));
  EXPECT_EQ(FirstError(findings), nullptr);
}

// Ten thousand lines of one mistake print a screenful and a count, not ten thousand lines.
TEST_F(IniModelTest, RepeatedFindingsOfOneKindAreCounted) {
  std::string text = "[General]\nTotalCubes=0\n[Palette_1]\nTotalFileSets=1\nFileSet_1=*.tga\n";
  for (int i = 0; i < 25; ++i)
    text += "Colour" + std::to_string(i) + "=1\n";
  Read(text);
  const std::vector<std::string> lines = FindingLines(CheckIni(Ini(), CheckDepth::kQuick), true);
  std::size_t unknown = 0;
  for (const std::string& line : lines)
    unknown += line.find("Colour") != std::string::npos ? 1 : 0;
  EXPECT_EQ(unknown, kShownOfAKind);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "warning: ... and 5 more such warnings"),
            lines.end());
}

class SilentSink final : public StatusSink {
 public:
  void SetStatusText(const std::string&) override {}
  void ShowErrorAndWait(const std::string& text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

// A build that would make something other than asked fails, with the reason in its log,
// and leaves the cube file that was there.
TEST_F(IniModelTest, BuildsRefuseWhatTheRulesRefuse) {
  const std::uint8_t rgb[3 * 4] = {10, 20, 30, 200, 100, 50, 0, 0, 0, 255, 255, 255};
  ASSERT_EQ(TgaWrite24(rgb, 4, 1, 0, (dir / "s.tga").c_str()), 1);
  const std::string palette = "[Palette_1]\nTotalFileSets=1\nFileSet_1=s.tga\n";
  struct Case {
    std::string ini;
    std::string reason;
  };
  const Case cases[] = {
      {"[General]\nTotalCube=1\n" + palette + "[Cube_1]\nBasenameTGA=f*.tga\n",
       "TotalCube: did you mean TotalCubes=1?"},
      {"[General]\nTotalCubes=abc\n" + palette, "invalid TotalCubes (abc)"},
      {"[General]\nTotalCubes=0\n[Palette_1]\nNumberOfColors=abc\nTotalFileSets=1\n"
       "FileSet_1=s.tga\n",
       "invalid NumberOfColors (abc)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteFile(dir / "c.cub", "earlier");
    WriteFile(dir / "c.ini", c.ini);
    SilentSink sink;
    EXPECT_FALSE(BuildDriver(Ini(), &sink, DefaultBuildSteps(), 1));
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_NE(sink.errors[0].find(c.reason), std::string::npos) << sink.errors[0];
    EXPECT_NE(test::ReadFileText(dir / "panomix.log").find(c.reason), std::string::npos);
    EXPECT_EQ(test::ReadFileText(dir / "c.cub"), "earlier");
  }
}

}  // namespace
}  // namespace panomix
