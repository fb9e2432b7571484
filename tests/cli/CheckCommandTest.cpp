/*
 * Runs the check command over a table of argument lists and compares only its exit status,
 * throwing away whatever it prints; one INI yields warnings only, another an error, and the
 * remaining cases cover strictness, a mix of both INIs, a missing file and usage errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

using test::TempDir;
using test::WriteFile;

// The exit status of "panomix check": the output is left to the library's own tests.
TEST(CheckCommandTest, ExitStatusFollowsWhatABuildWouldDo) {
  TempDir dir;
  // Nothing to build, said twice over: a warning, no error.
  WriteFile(dir / "empty.ini",
            "[General]\nTotalCubes=0\n[Palette_1]\nTotalFileSets=1\n"
            "FileSet_1=*.none\n");
  // A negative TotalCubes is the case the table expects to fail whether or not --strict is given.
  WriteFile(dir / "broken.ini", "[General]\nTotalCubes=-1\n");
  struct Case {
    const char* name;
    Arguments args;
    int status;
  };
  const Case cases[] = {
      {"warnings alone pass", {dir / "empty.ini"}, kExitOk},
      {"warnings fail when strict", {"--strict", dir / "empty.ini"}, kExitFailed},
      {"an error fails", {dir / "broken.ini"}, kExitFailed},
      {"one failing INI of two fails", {dir / "empty.ini", dir / "broken.ini"}, kExitFailed},
      {"a file that is not there fails", {dir / "absent.ini"}, kExitFailed},
      {"no INI is a usage error", {}, kExitUsage},
      {"an unknown option is a usage error", {"--fast", dir / "empty.ini"}, kExitUsage},
      {"help", {"--help"}, kExitOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both streams are captured before the call and both read back after it, so each case's output
    // stays out of the test log and no capture is left open for the next case.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunCheckCommand(c.args), c.status);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace
}  // namespace panomix::cli
