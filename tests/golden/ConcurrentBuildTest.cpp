// Builds through the driver on two threads of one process at once: each must give the
// bytes, the log and the reports of the same build run alone, and of its golden record,
// and no build may move the process's current directory.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "golden/GoldenCases.h"
#include "golden/GoldenRecord.h"
#include "pipeline/BuildDriver.h"
#include "platform/FileSystem.h"
#include "platform/StatusSink.h"
#include "support/Sha256.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

class RecordingSink final : public StatusSink {
 public:
  void SetStatusText(const std::string& text) override { lines.push_back(text); }
  void ShowErrorAndWait(const std::string& text) override { lines.push_back("error: " + text); }
  void ShowErrorReason(const std::string& text) override { lines.push_back("reason: " + text); }
  std::vector<std::string> lines;
};

struct DriverBuild {
  GoldenResult result;
  std::vector<std::string> reports;
  std::vector<std::uint8_t> cube;
};

const GoldenCase& CaseNamed(const std::string& name) {
  for (const GoldenCase& golden : GoldenCases()) {
    if (golden.name == name) return golden;
  }
  ADD_FAILURE() << "no golden case " << name;
  return GoldenCases().front();
}

// One case written into a folder of its own, built through the driver.
class CaseFolder {
 public:
  explicit CaseFolder(const GoldenCase& golden) : golden_(golden) {
    EXPECT_TRUE(WriteGoldenCase(golden_, dir_.Path()));
  }

  // Builds the INI at `iniPath`, by default its absolute path, on `workers` workers.
  DriverBuild Build(const std::string& iniPath = std::string(), int workers = 1) const {
    DriverBuild build;
    RecordingSink sink;
    const bool built = BuildDriver(iniPath.empty() ? GoldenIniPath(golden_, dir_.Path()) : iniPath,
                                   &sink, DefaultBuildSteps(), workers);
    build.result.exitStatus = built ? 0 : 1;
    build.result.log = WithoutFolder(ReadFileText(dir_ / "panomix.log"), dir_.Path());
    const std::string cube = dir_ / (golden_.name + ".cub");
    build.cube = FileExists(cube) ? ReadFileBytes(cube) : std::vector<std::uint8_t>{};
    build.result.cubeSha256 = FileExists(cube) ? Sha256Hex(build.cube) : "-";
    for (const std::string& line : sink.lines)
      build.reports.push_back(WithoutFolder(line, dir_.Path()));
    return build;
  }

  const std::string& Name() const { return golden_.name; }
  const std::string& Folder() const { return dir_.Path(); }

 private:
  const GoldenCase& golden_;
  TempDir dir_;
};

void ExpectSameBuild(const DriverBuild& alone, const DriverBuild& together) {
  EXPECT_EQ(together.result.exitStatus, alone.result.exitStatus);
  EXPECT_TRUE(together.cube == alone.cube) << "the cube files differ";
  EXPECT_EQ(together.result.log, alone.result.log);
  EXPECT_EQ(together.reports, alone.reports);
}

struct CasePair {
  const char* first;
  const char* second;
};

// Pairs that differ in formats, face depths and sizes, palettes and outcome.
const CasePair kPairs[] = {
    {"formats24", "formats16"},
    {"enlarge504", "filesets"},
    {"fail_second_cube", "palette_only"},
};

// Two builds at once, each on one worker or with its faces, samples and tiles shared out
// between several, give the bytes, the log and the reports of each build alone on one.
TEST(ConcurrentBuildTest, TwoBuildsAtOnceGiveTheBytesAndLogsOfTwoBuildsAlone) {
  struct Workers {
    int first;
    int second;
  };
  const Workers rows[] = {{1, 1}, {4, 3}};
  const std::string cwd = GetCurrentDirectory();
  for (const Workers& workers : rows) {
    for (const CasePair& pair : kPairs) {
      SCOPED_TRACE(std::string(pair.first) + " on " + std::to_string(workers.first) + " with " +
                   pair.second + " on " + std::to_string(workers.second));
      const CaseFolder first(CaseNamed(pair.first));
      const CaseFolder second(CaseNamed(pair.second));
      const DriverBuild firstAlone = first.Build();
      const DriverBuild secondAlone = second.Build();

      DriverBuild firstTogether, secondTogether;
      std::thread other([&] { secondTogether = second.Build(std::string(), workers.second); });
      firstTogether = first.Build(std::string(), workers.first);
      other.join();

      ExpectSameBuild(firstAlone, firstTogether);
      ExpectSameBuild(secondAlone, secondTogether);
      ExpectGoldenResult(first.Name(), firstTogether.result, /*withMessages=*/false);
      ExpectGoldenResult(second.Name(), secondTogether.result, /*withMessages=*/false);
      EXPECT_EQ(GetCurrentDirectory(), cwd);
    }
  }
}

// A relative INI path names a file from the current directory; the specifier's own paths
// start from its folder, and the current directory is where it was after the build.
TEST(ConcurrentBuildTest, RelativePathsStartFromTheIniFolderAndTheCurrentDirectoryStays) {
  CurrentDirectoryGuard restore;
  const CaseFolder folder(CaseNamed("filesets"));
  const DriverBuild alone = folder.Build();
  const std::string parent = FolderOf(folder.Folder());
  ASSERT_TRUE(SetCurrentDirectory(parent));
  const DriverBuild again =
      folder.Build(folder.Folder().substr(parent.size() + 1) + "/filesets.ini");
  EXPECT_EQ(GetCurrentDirectory(), parent);
  ExpectSameBuild(alone, again);
  ExpectGoldenResult("filesets", again.result, /*withMessages=*/false);
}

}  // namespace
}  // namespace panomix::test
