#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::FileExists;
using test::ReadFileText;
using test::TempDir;
using test::WriteFile;

std::size_t EntriesIn(const std::string& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(ReplacingFileTest, CommitReplacesTarget) {
  TempDir dir;
  WriteFile(dir / "out.cub", "old");
  ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir / "out.cub", error)) << error;
  std::fputs("new", file.Stream());
  EXPECT_EQ(ReadFileText(dir / "out.cub"), "old");
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(ReadFileText(dir / "out.cub"), "new");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplacingFileTest, DiscardAndDestructionLeaveTargetAsItWas) {
  TempDir dir;
  WriteFile(dir / "out.cub", "old");
  std::string error;
  {
    ReplacingFile file;
    ASSERT_TRUE(file.Open(dir / "out.cub", error));
    std::fputs("half", file.Stream());
  }
  EXPECT_EQ(ReadFileText(dir / "out.cub"), "old");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);

  ReplacingFile fresh;
  ASSERT_TRUE(fresh.Open(dir / "new.cub", error));
  fresh.Discard();
  EXPECT_FALSE(FileExists(dir / "new.cub"));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplacingFileTest, UnfinishedFileCanBeRemovedWhenTheProgramEndsAtOnce) {
  TempDir dir;
  ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir / "out.cub", error));
  std::fputs("half", file.Stream());
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  RemoveUnfinishedReplacingFile();
  EXPECT_EQ(EntriesIn(dir.Path()), 0u);

  // A finished file is not touched.
  ReplacingFile done;
  ASSERT_TRUE(done.Open(dir / "done.cub", error));
  ASSERT_TRUE(done.Commit(error));
  RemoveUnfinishedReplacingFile();
  EXPECT_TRUE(FileExists(dir / "done.cub"));
}

TEST(ReplacingFileTest, OpenInMissingFolderSaysWhy) {
  TempDir dir;
  ReplacingFile file;
  std::string error;
  EXPECT_FALSE(file.Open(dir / "missing/out.cub", error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace panomix
