// Every INI example of the README works when copied next to the demo's pictures (and the
// photo its panorama example names): the check finds nothing in it and the build succeeds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/PictureWrite.h"
#include "pipeline/IniCheck.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFile;

// The text of each ```ini block of `markdown`.
std::vector<std::string> IniBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  const std::string open = "```ini\n";
  for (std::size_t at = markdown.find(open); at != std::string::npos;
       at = markdown.find(open, at)) {
    const std::size_t start = at + open.size();
    const std::size_t end = markdown.find("```", start);
    if (end == std::string::npos) break;
    blocks.push_back(markdown.substr(start, end - start));
    at = end;
  }
  return blocks;
}

TEST(ReadmeExampleTest, EveryIniBlockBuildsBesideTheDemo) {
  const std::vector<std::string> blocks =
      IniBlocks(ReadFileText(test::TestDataPath("../../README.md")));
  ASSERT_GE(blocks.size(), 2u) << "the README's INI examples were not found";
  TempDir dir;
  testing::internal::CaptureStderr();
  const int demo = RunDemoCommand({dir / "demo"});
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(demo, kExitOk);
  // A PNG under a .jpg name: images are known by their content.
  const std::vector<std::uint8_t> photo(512 * 256 * 3, 90);
  std::string why;
  ASSERT_EQ(::mkdir((dir / "demo/photos").c_str(), 0755), 0);
  ASSERT_TRUE(WritePngRgb(dir / "demo/photos/my360.jpg", photo.data(), 512, 256, why)) << why;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("INI block " + std::to_string(i + 1) + ":\n" + blocks[i]);
    const std::string ini = dir / ("demo/example" + std::to_string(i + 1) + ".ini");
    WriteFile(ini, blocks[i]);
    for (const Finding& finding : CheckIni(ini))
      ADD_FAILURE() << FindingText(finding);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunBuildCommand({"-q", "-j", "2", ini});
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitOk) << errors;
  }
}

}  // namespace
}  // namespace panomix::cli
