/*
 * Runs BuildDriver end to end with its BuildSteps replaced. FakeSteps writes chunks of known size
 * and can fail a chosen step, RecordingSink keeps every status line and error, and the fixture
 * gives each test a TempDir plus a guard on the current directory. From these the tests check the
 * .cub layout: header words, then the colour map, then one chunk per cube at the offsets the
 * header names. They also check the panomix.log lines, whether a failure keeps or removes the
 * output, and that BaseObject's byte total is the same after a build as before. CubeFilePathFor
 * and MessageBuffer are checked at the end.
 */
#include "pipeline/BuildDriver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "colormap/ColorMap.h"
#include "cubefile/Cube.h"
#include "foundation/Endian.h"
#include "foundation/MessageBuffer.h"
#include "pipeline/BuildContext.h"
#include "platform/FileSystem.h"
#include "platform/StatusSink.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::CurrentDirectoryGuard;
using test::FileExists;
using test::ReadFileBytes;
using test::ReadFileText;
using test::SplitLines;
using test::TempDir;
using test::WriteFile;

// Records what the driver shows in the status line and the error box.
class RecordingSink final : public StatusSink {
 public:
  // Errors go into both lists, so status holds the whole sequence the driver reports and errors
  // only what reaches the error box.
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  void ShowErrorAndWait(const std::string& text) override {
    status.push_back(text);
    errors.push_back(text);
  }
  std::vector<std::string> status;
  std::vector<std::string> errors;
};

// Builders that produce known chunks: the map writes "MAP" and 9 bytes, cube n writes
// "CUBE", its number and n * 100 bytes.
class FakeSteps final : public BuildSteps {
 public:
  // The length of "MAP012345678" as WriteColorMap writes it; the two must stay equal for the
  // layout offsets to hold.
  static constexpr std::size_t kMapChunkSize = 12;
  // Four bytes of "CUBE", one digit, then n * 100 filler bytes, so cube 2 takes 205.
  static std::size_t CubeChunkSize(int n) { return 5 + 100 * static_cast<std::size_t>(n); }

  // Records the paths and the current directory as they stand while a step runs. This lets tests
  // see what the driver hands the steps and that it does not change directory.
  ColorMap* BuildColorMap(BuildContext& context, const char* section) override {
    seenIniPath = context.iniPath;
    seenFolder = context.iniFolder;
    seenDirectory = GetCurrentDirectory();
    if (std::strcmp(section, "Palette_1") != 0) ADD_FAILURE() << section;
    // This line must appear in the log and the status between "Building ColorMap..." and "Writing
    // ColorMap...".
    context.progress.ReportProgress("Adding To ColorMap fake.tga...");
    // The reason goes into context.message, and the tests expect the driver to show that text
    // unchanged as its only error.
    if (failColorMap) {
      context.message.Format("no %s in section %s in file %s", "TotalFileSets", section,
                             context.iniPath.c_str());
      return nullptr;
    }
    return new ColorMap;
  }
  void WriteColorMap(ColorMap& /*map*/, std::FILE* out) override {
    std::fwrite("MAP012345678", 1, kMapChunkSize, out);
  }
  // cubesBuilt counts every call, including the one that fails, so failCube is 1-based against it.
  Cube* BuildCube(BuildContext& context, const char* section, ColorMap& /*map*/) override {
    ++cubesBuilt;
    if (failCube == cubesBuilt) {
      context.message.Format("cannot find %s", "BasenameTGA");
      return nullptr;
    }
    // section + 5 skips "Cube_", so "Cube_2" yields 2. It is kept as the cube's format, which
    // WriteCube reads back for its digit and its body size.
    return new Cube(nullptr, nullptr, nullptr, std::atoi(section + 5), 0);
  }
  void WriteCube(Cube& cube, std::FILE* out) override {
    std::fputs("CUBE", out);
    // A single character, so only cube numbers 0 to 9 print as a digit.
    std::fputc('0' + cube.format, out);
    const std::vector<char> body(100 * static_cast<std::size_t>(cube.format), 'x');
    std::fwrite(body.data(), 1, body.size(), out);
  }
  // -1 means the steps foresee no failure; any other value is the 0-based index of the cube they
  // claim will fail.
  std::int32_t FirstCubeSureToFail(BuildContext& /*context*/, std::int32_t /*count*/) override {
    return sureToFail;
  }

  bool failColorMap = false;
  int failCube = 0;  // 1-based; 0 = none fails
  int cubesBuilt = 0;
  std::int32_t sureToFail = -1;  // what the steps claim to know; 0-based
  std::string seenIniPath;
  std::string seenFolder;
  std::string seenDirectory;
};

class BuildDriverTest : public ::testing::Test {
 protected:
  void WriteIni(const std::string& name, const std::string& content) {
    WriteFile(dir / name, content);
  }

  // Every call reuses the same sink and steps, so tests that build more than once reset what they
  // need in between.
  bool Build(const std::string& iniPath) { return BuildDriver(iniPath, &sink, steps); }

  std::vector<std::string> LogLines() { return SplitLines(ReadFileText(dir / "panomix.log")); }

  CurrentDirectoryGuard cwd;
  // Read when the fixture is built, before any test changes the current directory.
  const std::string startDirectory = GetCurrentDirectory();
  TempDir dir;
  RecordingSink sink;
  FakeSteps steps;
};

// Reads the little-endian word at offset. When fewer than four bytes remain it returns a fixed
// value that none of the expected words equal, so a short file fails the comparison instead of
// being read past its end.
std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return offset + 4 <= bytes.size() ? LoadLE32(bytes.data() + offset) : 0xDEADBEEF;
}

// With two cubes the header is five words, 20 bytes: 1, the cube count, then the offsets of the
// map and of each cube. The map follows at 20, cube 1 at 20 + 12 = 32 and cube 2 at 32 + 105 =
// 137, and the file ends at 137 + 205 = 342.
TEST_F(BuildDriverTest, TwoCubesLayoutAndLog) {
  WriteIni("demo.ini", "[General]\nTotalCubes=2\n");
  const std::int32_t bytesBefore = BaseObject::GetTotalBytes();
  ASSERT_TRUE(Build(dir / "demo.ini"));

  const std::vector<std::uint8_t> file = ReadFileBytes(dir / "demo.cub");
  const std::size_t mapAt = 20;
  const std::size_t cube1At = mapAt + FakeSteps::kMapChunkSize;
  const std::size_t cube2At = cube1At + FakeSteps::CubeChunkSize(1);
  ASSERT_EQ(file.size(), cube2At + FakeSteps::CubeChunkSize(2));
  EXPECT_EQ(WordAt(file, 0), 1u);
  EXPECT_EQ(WordAt(file, 4), 2u);
  EXPECT_EQ(WordAt(file, 8), mapAt);
  EXPECT_EQ(WordAt(file, 12), cube1At);
  EXPECT_EQ(WordAt(file, 16), cube2At);
  EXPECT_EQ(std::memcmp(file.data() + mapAt, "MAP", 3), 0);
  EXPECT_EQ(std::memcmp(file.data() + cube1At, "CUBE1", 5), 0);
  EXPECT_EQ(std::memcmp(file.data() + cube2At, "CUBE2", 5), 0);

  const std::string ini = dir / "demo.ini";
  // The log and the status line carry the same sequence, and the last line names the INI path as
  // it was given.
  const std::vector<std::string> expected = {
      "Initializing",          "Building ColorMap...", "Adding To ColorMap fake.tga...",
      "Writing ColorMap...",   "Building Cube_1...",   "Writing Cube_1...",
      "Building Cube_2...",    "Writing Cube_2...",    "Freeing memory",
      "Done processing " + ini};
  EXPECT_EQ(LogLines(), expected);
  EXPECT_EQ(sink.status, expected);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(steps.seenFolder, dir.Path());
  EXPECT_EQ(steps.seenDirectory, startDirectory);
  EXPECT_EQ(GetCurrentDirectory(), startDirectory);
  // Everything built for the map and the cubes must be released by the time the build returns.
  EXPECT_EQ(BaseObject::GetTotalBytes(), bytesBefore);
}

TEST_F(BuildDriverTest, NoCubesGivesTwelveByteHeaderThenColorMap) {
  // A file with no General section counts as zero cubes, just like TotalCubes=0. The header
  // shrinks to three words and the map starts at 12.
  for (const char* content : {"[General]\nTotalCubes=0\n", "[Other]\nX=1\n"}) {
    WriteIni("demo.ini", content);
    ASSERT_TRUE(Build(dir / "demo.ini")) << content;
    const std::vector<std::uint8_t> file = ReadFileBytes(dir / "demo.cub");
    ASSERT_EQ(file.size(), 12 + FakeSteps::kMapChunkSize) << content;
    EXPECT_EQ(WordAt(file, 0), 1u);
    EXPECT_EQ(WordAt(file, 4), 0u);
    EXPECT_EQ(WordAt(file, 8), 12u);
    EXPECT_EQ(LogLines().back(), "Done processing " + (dir / "demo.ini"));
  }
}

// The colour map fails before any cube is built, so the earlier .cub is left byte for byte.
TEST_F(BuildDriverTest, FailingColorMapReportsItsReasonAndKeepsOldOutput) {
  WriteIni("demo.ini", "[General]\nTotalCubes=1\n");
  WriteFile(dir / "demo.cub", "previous good file");
  steps.failColorMap = true;
  EXPECT_FALSE(Build(dir / "demo.ini"));

  const std::string reason = "no TotalFileSets in section Palette_1 in file " + (dir / "demo.ini");
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], reason);
  EXPECT_EQ(LogLines().back(), reason);
  EXPECT_EQ(ReadFileText(dir / "demo.cub"), "previous good file");
}

// Cube 3 is never built and no .cub is left. The byte total returns to its start, so the map and
// cube 1 built before the failure are released too.
TEST_F(BuildDriverTest, FailingSecondOfThreeCubesStopsAndLeavesNoCubeFile) {
  WriteIni("demo.ini", "[General]\nTotalCubes=3\n");
  steps.failCube = 2;
  const std::int32_t bytesBefore = BaseObject::GetTotalBytes();
  EXPECT_FALSE(Build(dir / "demo.ini"));

  EXPECT_EQ(steps.cubesBuilt, 2);
  // The builder's reason is logged just before the error that names the section.
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "Building Cube_2...");
  EXPECT_EQ(log[log.size() - 2], "cannot find BasenameTGA");
  EXPECT_EQ(log.back(), "Unable to build Cube_2...");
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Unable to build Cube_2..."});
  EXPECT_FALSE(FileExists(dir / "demo.cub"));
  EXPECT_EQ(BaseObject::GetTotalBytes(), bytesBefore);
}

// A build its steps know to fail runs up to that cube as any other, with the same log
// and errors (that it writes nothing the fault suite shows, under a file size limit);
// should the steps be wrong and build that cube, the build still fails rather than
// leave a cube file cut short.
TEST_F(BuildDriverTest, BuildSureToFailReportsAsBeforeAndLeavesTheEarlierFile) {
  // The rows cover three cases. Cube 2 fails without warning; or the steps foresee it (index 1 is
  // Cube_2); or they claim index 1 fails yet every cube builds, and the driver must still fail
  // with the same error.
  struct Row {
    const char* name;
    int failCube;
    std::int32_t sureToFail;
  };
  const Row rows[] = {
      {"not foreseen", 2, -1},
      {"foreseen", 2, 1},
      {"foreseen wrongly", 0, 1},
  };
  std::vector<std::string> unforeseenLog;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteIni("demo.ini", "[General]\nTotalCubes=3\n");
    WriteFile(dir / "demo.cub", "previous good file");
    sink.status.clear();
    sink.errors.clear();
    steps.cubesBuilt = 0;
    steps.failCube = row.failCube;
    steps.sureToFail = row.sureToFail;
    EXPECT_FALSE(Build(dir / "demo.ini"));
    EXPECT_EQ(sink.errors, std::vector<std::string>{"Unable to build Cube_2..."});
    EXPECT_EQ(ReadFileText(dir / "demo.cub"), "previous good file");
    // Only rows where a cube really fails compare logs. The first such row sets the log the other
    // must match, so foreseeing a failure changes nothing that is logged.
    if (row.failCube != 0) {
      if (unforeseenLog.empty()) unforeseenLog = LogLines();
      EXPECT_EQ(LogLines(), unforeseenLog);
    }
  }
  EXPECT_EQ(unforeseenLog.back(), "Unable to build Cube_2...");
}

TEST_F(BuildDriverTest, NegativeCubeCountIsRefused) {
  // A TotalCubes below zero is refused before any file is written, with a message naming the
  // value, the section and the file.
  WriteIni("demo.ini", "[General]\nTotalCubes=-1\n");
  EXPECT_FALSE(Build(dir / "demo.ini"));
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], "invalid TotalCubes (-1) in section General in file " +
                                (dir / "demo.ini") + ": a count cannot be negative");
  EXPECT_FALSE(FileExists(dir / "demo.cub"));
}

// A mistyped name starts no build: the folder's log keeps the last build's lines.
TEST_F(BuildDriverTest, MissingIniFileLeavesTheFoldersLogAsItWas) {
  WriteIni("demo.ini", "[General]\nTotalCubes=0\n");
  ASSERT_TRUE(Build(dir / "demo.ini"));
  const std::vector<std::string> lastBuild = LogLines();
  ASSERT_FALSE(lastBuild.empty());

  // Opening the INI fails before the log is touched.
  EXPECT_FALSE(Build(dir / "absent.ini"));
  EXPECT_EQ(sink.errors, std::vector<std::string>{"could not open " + (dir / "absent.ini") + "!"});
  EXPECT_EQ(LogLines(), lastBuild);
  EXPECT_FALSE(FileExists(dir / "absent.cub"));
}

TEST_F(BuildDriverTest, LogThatCannotBeOpenedEndsTheBuild) {
  WriteIni("demo.ini", "[General]\nTotalCubes=0\n");
  // A directory named panomix.log makes opening the log fail.
  ASSERT_EQ(::mkdir((dir / "panomix.log").c_str(), 0755), 0);
  EXPECT_FALSE(Build(dir / "demo.ini"));
  EXPECT_EQ(sink.errors, std::vector<std::string>{"Could not open " + (dir / "panomix.log") +
                                                  ". Build terminated."});
  EXPECT_FALSE(FileExists(dir / "demo.cub"));
}

TEST_F(BuildDriverTest, OutputThatCannotBeReplacedIsReportedWithReason) {
  WriteIni("demo.ini", "[General]\nTotalCubes=0\n");
  // The reason after the colon is the system's error text for a directory.
  ASSERT_EQ(::mkdir((dir / "demo.cub").c_str(), 0755), 0);  // a folder in the way
  EXPECT_FALSE(Build(dir / "demo.ini"));
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], "Could not write " + (dir / "demo.cub") + ": Is a directory")
      << sink.errors[0];
}

// Folder and file names holding printf directives must reach the status line unchanged, so the
// path has to be passed as an argument rather than used as a format.
TEST_F(BuildDriverTest, PercentSignsInThePathAreShownUnchanged) {
  ASSERT_EQ(::mkdir((dir / "100%s done").c_str(), 0755), 0);
  const std::string ini = dir / "100%s done/a%d.ini";
  WriteFile(ini, "[General]\nTotalCubes=0\n");
  ASSERT_TRUE(Build(ini));
  EXPECT_EQ(sink.status.back(), "Done processing " + ini);
  EXPECT_TRUE(FileExists(dir / "100%s done/a%d.cub"));
}

// The dot in the folder name is not an extension, so .cub is appended to the file name.
TEST_F(BuildDriverTest, PathWithoutDotGetsExtensionAppended) {
  ASSERT_EQ(::mkdir((dir / "data.v2").c_str(), 0755), 0);
  WriteFile(dir / "data.v2/cube", "[General]\nTotalCubes=0\n");
  ASSERT_TRUE(Build(dir / "data.v2/cube"));
  EXPECT_TRUE(FileExists(dir / "data.v2/cube.cub"));
  EXPECT_FALSE(FileExists(dir / "data.cub"));
}

// The relative path is resolved against the current directory, and the steps see absolute paths.
// The current directory stays dir both during the steps and after the build, and both outputs land
// in sub.
TEST_F(BuildDriverTest, RelativePathStartsFromTheCurrentDirectoryWhichStaysUnchanged) {
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  WriteFile(dir / "sub/demo.ini", "[General]\nTotalCubes=1\n");
  ASSERT_TRUE(SetCurrentDirectory(dir.Path()));
  ASSERT_TRUE(Build("sub/demo.ini"));
  EXPECT_EQ(steps.seenIniPath, dir / "sub/demo.ini");
  EXPECT_EQ(steps.seenFolder, dir / "sub");
  EXPECT_EQ(steps.seenDirectory, dir.Path());
  EXPECT_EQ(GetCurrentDirectory(), dir.Path());
  EXPECT_TRUE(FileExists(dir / "sub/demo.cub"));
  EXPECT_TRUE(FileExists(dir / "sub/panomix.log"));
}

// The second build writes 24 bytes (a 12-byte header and the map) and six log lines: Initializing,
// the three colour-map lines, Freeing memory and Done. This shows that the longer file and log of
// the first build were replaced.
TEST_F(BuildDriverTest, SecondBuildTruncatesLogAndRewritesOutput) {
  WriteIni("demo.ini", "[General]\nTotalCubes=2\n");
  ASSERT_TRUE(Build(dir / "demo.ini"));
  WriteIni("demo.ini", "[General]\nTotalCubes=0\n");
  ASSERT_TRUE(Build(dir / "demo.ini"));
  EXPECT_EQ(ReadFileBytes(dir / "demo.cub").size(), 12 + FakeSteps::kMapChunkSize);
  EXPECT_EQ(LogLines().size(), 6u);
  EXPECT_EQ(LogLines().front(), "Initializing");
}

TEST(CubeFilePathTest, ReplacesTheFileNamesExtensionOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/d/demo.ini", "/d/demo.cub"},
      {"/d/demo", "/d/demo.cub"},
      {"/d/data.v2/cube", "/d/data.v2/cube.cub"},
      {"C:\\data.v2\\cube", "C:\\data.v2\\cube.cub"},
      {"/d/a.b.ini", "/d/a.b.cub"},
      {"demo.INI", "demo.cub"},
  };
  for (const auto& [ini, cub] : cases)
    EXPECT_EQ(CubeFilePathFor(ini), cub) << ini;
}

// Format and Set both keep at most 255 characters by cutting the end, so the 400-character path
// leaves the message's opening words intact.
TEST(MessageBufferTest, FormatsAndCutsTo255Characters) {
  MessageBuffer buffer;
  buffer.Format("Building %s...", "Cube_7");
  EXPECT_EQ(buffer.View(), "Building Cube_7...");
  const std::string longPath(400, 'p');
  buffer.Format("could not open %s!", longPath.c_str());
  EXPECT_EQ(buffer.View().size(), 255u);
  EXPECT_EQ(buffer.View().substr(0, 15), "could not open ");
  buffer.Set(longPath);
  EXPECT_EQ(buffer.View(), longPath.substr(0, 255));
}

}  // namespace
}  // namespace panomix
