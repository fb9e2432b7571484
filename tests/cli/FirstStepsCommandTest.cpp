// What the commands tell a newcomer: the path a build wrote, a file that is no cube file,
// a demo that would overwrite an edited INI.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "image/Tga.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFile;

struct Printed {
  int status = 0;
  std::string out;
  std::string err;
};

Printed RunCommand(int (*command)(const Arguments&), const Arguments& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Printed printed;
  printed.status = command(args);
  printed.out = testing::internal::GetCapturedStdout();
  printed.err = testing::internal::GetCapturedStderr();
  return printed;
}

TEST(InspectCommandTest, RefusesWhatCannotBeACubeFileBeforePrintingAnything) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool refused;
  };
  // A TGA header reads as 131072 colour maps; a counts pair with a cube table longer than
  // the file cannot be one either.
  const Case cases[] = {
      {"tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 32}, true},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, true},
      {"empty", {}, true},
      {"cut short", {1, 0, 0}, true},
      {"table past the end", {1, 0, 0, 0, 0, 1, 0, 0, 12, 0, 0, 0}, true},
      {"counts of a cube file", {1, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".cub");
    WriteFile(path, c.bytes);
    const Printed printed = RunCommand(RunInspectCommand, {path});
    EXPECT_EQ(printed.status, kExitFailed);  // the last is a cube file cut short
    const std::string refusal = "panomix inspect: " + path + " is not a cube file";
    EXPECT_EQ(printed.err.rfind(refusal, 0) == 0, c.refused) << printed.err;
    if (c.refused) {
      EXPECT_EQ(printed.out, "");
    }
  }
}

TEST(DemoCommandTest, KeepsAnEditedIniUnlessForced) {
  TempDir dir;
  const std::string ini = dir / "demo.ini";
  WriteFile(ini, "; my edits\n");
  const Printed refused = RunCommand(RunDemoCommand, {dir.Path()});
  EXPECT_EQ(refused.status, kExitFailed);
  EXPECT_NE(refused.err.find(ini + " exists and may hold your edits; give --force"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadFileText(ini), "; my edits\n");

  const Printed forced = RunCommand(RunDemoCommand, {"--force", dir.Path()});
  EXPECT_EQ(forced.status, kExitOk) << forced.err;
  EXPECT_EQ(ReadFileText(ini).rfind("; A demo panorama", 0), 0u);
}

// A cube specifier that builds (a palette from one sample, no cubes) in `name`, and one
// that fails in `failing`.
void WriteOneGoodOneFailing(const TempDir& dir, const char* name, const char* failing) {
  const std::vector<std::uint8_t> rgb(8 * 8 * 3, 0x80);
  ASSERT_NE(TgaWrite24(rgb.data(), 8, 8, 0, (dir / "sample.tga").c_str()), 0);
  WriteFile(dir / name,
            "[General]\nTotalCubes=0\n[Palette_1]\nTotalFileSets=1\n"
            "FileSet_1=*.tga\n");
  WriteFile(dir / failing, "[General]\nTotalCubes=-1\n");
}

TEST(BuildCommandTest, NamesEachCubeFileItWritesUnlessQuiet) {
  TempDir dir;
  WriteOneGoodOneFailing(dir, "a.ini", "b.ini");
  struct Case {
    const char* name;
    Arguments args;
    std::string out;
  };
  const Case cases[] = {
      {"written", {"-j", "1", dir / "a.ini"}, "wrote " + (dir / "a.cub") + "\n"},
      {"quiet", {"-q", "-j", "1", dir / "a.ini"}, ""},
      {"failed", {"-j", "1", dir / "b.ini"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunCommand(RunBuildCommand, c.args).out, c.out);
  }
}

// Quiet is errors only: a batch that built everything prints nothing at all, and the
// count of a batch with a failure is still said.
TEST(BuildCommandTest, AQuietBatchCountsItsBuildsOnlyWhenOneFailed) {
  TempDir dir;
  WriteOneGoodOneFailing(dir, "a.ini", "c.ini");
  WriteFile(dir / "b.ini", test::ReadFileText(dir / "a.ini"));
  const Printed built =
      RunCommand(RunBuildCommand, {"-q", "-j", "1", dir / "a.ini", dir / "b.ini"});
  EXPECT_EQ(built.status, kExitOk);
  EXPECT_EQ(built.out, "");
  EXPECT_EQ(built.err, "");
  const Printed failed =
      RunCommand(RunBuildCommand, {"-q", "-j", "1", dir / "a.ini", dir / "c.ini"});
  EXPECT_EQ(failed.status, kExitFailed);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("panomix: 1 built, 1 failed in "), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace panomix::cli
