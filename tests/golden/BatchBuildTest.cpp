// Many INIs in one call of the program: every build of a batch must give what it gives
// alone, whatever fails beside it, and an interrupted batch must leave no temporary file
// and no finished file changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden/GoldenCases.h"
#include "golden/GoldenRecord.h"
#include "support/Sha256.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Every golden case in a folder of its own, built in one batch: each folder's cube file
// and log are those recorded for the case alone, failures included; the status says
// that some failed, every line says whose it is, and the last one counts them.
TEST(BatchBuildTest, EveryBuildOfABatchGivesItsOwnRecordedResult) {
  TempDir dir;
  std::string command = "'" PANOMIX_PROGRAM "' build -j 2";
  int expectedFailures = 0;
  std::map<std::string, std::string> folderOf;
  for (const GoldenCase& golden : GoldenCases()) {
    const std::string folder = dir / golden.name;
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_TRUE(WriteGoldenCase(golden, folder));
    command += " '" + GoldenIniPath(golden, folder) + "'";
    folderOf[golden.name] = folder;
  }
  const int status = RunShell(command + " 2>'" + (dir / "stderr.txt") + "'");
  for (const GoldenCase& golden : GoldenCases()) {
    SCOPED_TRACE(golden.name);
    const std::string& folder = folderOf[golden.name];
    GoldenResult result;
    result.log = WithoutFolder(ReadFileText(folder + "/panomix.log"), folder);
    const std::string cube = folder + "/" + golden.name + ".cub";
    result.cubeSha256 = FileExists(cube) ? Sha256Hex(ReadFileBytes(cube)) : "-";
    // A build of the batch failed when it wrote no cube file.
    result.exitStatus = result.cubeSha256 == "-" ? 1 : 0;
    expectedFailures += result.exitStatus;
    ExpectGoldenResult(golden.name, result, /*withMessages=*/false);
  }
  EXPECT_EQ(status, expectedFailures > 0 ? 1 : 0);

  const std::vector<std::string> lines = Lines(ReadFileText(dir / "stderr.txt"));
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  const std::string counts = "panomix: " + std::to_string(GoldenCases().size() - expectedFailures) +
                             " built, " + std::to_string(expectedFailures) + " failed in ";
  EXPECT_EQ(last.rfind(counts, 0), 0u) << last;
  EXPECT_EQ(last.substr(last.size() - 2), " s") << last;
  // By the INI's path as given, not its name alone, which two folders may share.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    bool named = false;
    for (const GoldenCase& golden : GoldenCases())
      named = named || lines[i].rfind(GoldenIniPath(golden, folderOf[golden.name]) + ": ", 0) == 0;
    EXPECT_TRUE(named) << lines[i];
  }
}

std::vector<std::string> TemporaryFilesIn(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().rfind(".panomix-", 0) == 0) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// Ctrl-C in the middle of a batch of demo panoramas, each built once before: the
// program ends by the signal, no temporary file is left, and every cube file is the one
// there was before (or one just finished, which has the same bytes).
TEST(BatchBuildTest, InterruptedBatchLeavesNoTemporaryFileAndEarlierFilesIntact) {
  TempDir dir;
  constexpr int kFolders = 4;
  std::vector<std::string> inis;
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = dir / ("demo" + std::to_string(i));
    ASSERT_EQ(RunShell("'" PANOMIX_PROGRAM "' demo '" + folder + "' >/dev/null 2>&1"), 0);
    inis.push_back(folder + "/demo.ini");
  }
  ASSERT_TRUE(FileExists(inis[0])) << "the demo writes demo.ini";
  std::string first = "'" PANOMIX_PROGRAM "' build -q -j 2";
  for (const std::string& ini : inis)
    first += " '" + ini + "'";
  ASSERT_EQ(RunShell(first + " 2>/dev/null"), 0);
  std::vector<std::vector<std::uint8_t>> before;
  for (const std::string& ini : inis)
    before.push_back(ReadFileBytes(ini.substr(0, ini.size() - 4) + ".cub"));

  // Each build starts its log afresh; a log that names a cube shows a build mid-way, even
  // where the cube file is written as an unnamed file that no listing shows.
  for (const std::string& ini : inis)
    std::filesystem::remove(std::filesystem::path(ini).parent_path() / "panomix.log");
  const auto building = [&inis] {
    for (const std::string& ini : inis) {
      const auto log = std::filesystem::path(ini).parent_path() / "panomix.log";
      if (FileExists(log.string()) &&
          ReadFileText(log.string()).find("Building Cube_") != std::string::npos) {
        return true;
      }
    }
    return false;
  };

  const std::string errors = dir / "stderr.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 2) < 0) _exit(126);
    std::vector<const char*> argv = {PANOMIX_PROGRAM, "build", "-q", "-j", "2"};
    for (const std::string& ini : inis)
      argv.push_back(ini.c_str());
    argv.push_back(nullptr);
    execv(PANOMIX_PROGRAM, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  // Wait until the batch is writing, then interrupt it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (TemporaryFilesIn(dir.Path()).empty() && !building() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const bool midBuild = !TemporaryFilesIn(dir.Path()).empty() || building();
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(midBuild) << "the batch never started writing";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(TemporaryFilesIn(dir.Path()), std::vector<std::string>{});
  for (int i = 0; i < kFolders; ++i) {
    SCOPED_TRACE(inis[i]);
    EXPECT_TRUE(ReadFileBytes(inis[i].substr(0, inis[i].size() - 4) + ".cub") == before[i]);
  }
  // The user and the log of every build under way are told: a log of the run ends either
  // with its build done or with the interrupt.
  const std::string interrupted = "interrupted; nothing was written";
  const std::vector<std::string> said = Lines(ReadFileText(errors));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back().rfind(interrupted, 0), 0u) << said.back();
  int endedByInterrupt = 0;
  for (const std::string& ini : inis) {
    const std::string log = std::filesystem::path(ini).parent_path() / "panomix.log";
    if (!FileExists(log)) continue;
    const std::vector<std::string> lines = Lines(ReadFileText(log));
    ASSERT_FALSE(lines.empty()) << log;
    const bool done = lines.back().rfind("Done processing ", 0) == 0;
    EXPECT_TRUE(done || lines.back() == interrupted) << log << ": " << lines.back();
    endedByInterrupt += done ? 0 : 1;
  }
  EXPECT_GT(endedByInterrupt, 0);
}

}  // namespace
}  // namespace panomix::test
