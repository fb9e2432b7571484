// Every golden case built by the program itself: the cube file's SHA-256, the whole log,
// what the program printed and its exit status must match what was recorded in
// tests/data/golden. Run with PANOMIX_GOLDEN_RECORD=1 to record them afresh.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "golden/GoldenCases.h"
#include "golden/GoldenRecord.h"
#include "support/Sha256.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

// The text without its "warning: " lines. Warnings about a specifier come from its check
// before the build and are tested with the check; what is recorded here is the build's own
// output, which they must leave as it was.
std::string WithoutWarnings(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("warning: ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// The build's words: the case's INI, or its panoramas and options.
std::string BuildOperands(const GoldenCase& golden) {
  if (golden.photoArguments.empty()) return "'" + golden.name + ".ini'";
  std::string words;
  for (const std::string& word : golden.photoArguments)
    words += " '" + word + "'";
  return words;
}

GoldenResult RunProgram(const GoldenCase& golden, const std::string& folder, int workers) {
  const std::string command = "cd '" + folder + "' && '" PANOMIX_PROGRAM "' build -j " +
                              std::to_string(workers) + " " + BuildOperands(golden) +
                              " >/dev/null 2>stderr.txt";
  const int status = std::system(command.c_str());
  GoldenResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.log = WithoutFolder(ReadFileText(folder + "/panomix.log"), folder);
  result.messages = WithoutWarnings(WithoutFolder(ReadFileText(folder + "/stderr.txt"), folder));
  const std::string cube = folder + "/" + golden.name + ".cub";
  result.cubeSha256 = FileExists(cube) ? Sha256Hex(ReadFileBytes(cube)) : "-";
  return result;
}

// Each case with one worker (the build as it always ran) and with two and four: the
// workers share out the faces, samples and tiles, and must change nothing.
class GoldenBuildTest : public ::testing::TestWithParam<std::tuple<GoldenCase, int>> {};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<GoldenCase, int>>& info) {
  return std::get<0>(info.param).name + "_j" + std::to_string(std::get<1>(info.param));
}

TEST_P(GoldenBuildTest, ProgramBuildsTheRecordedFileLogAndStatus) {
  const auto& [golden, workers] = GetParam();
  TempDir dir;
  ASSERT_TRUE(WriteGoldenCase(golden, dir.Path()));
  const GoldenResult actual = RunProgram(golden, dir.Path(), workers);
  if (std::getenv("PANOMIX_GOLDEN_RECORD") != nullptr) {
    if (workers != 1) GTEST_SKIP() << "records come from one-worker builds";
    ASSERT_TRUE(RecordGoldenResult(golden.name, actual));
    return;
  }
  ExpectGoldenResult(golden.name, actual, /*withMessages=*/true);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenBuildTest,
                         ::testing::Combine(::testing::ValuesIn(GoldenCases()),
                                            ::testing::Values(1, 2, 4)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Photos, GoldenBuildTest,
                         ::testing::Combine(::testing::ValuesIn(GoldenPhotoCases()),
                                            ::testing::Values(1, 2, 4)),
                         CaseName);

}  // namespace
}  // namespace panomix::test
