#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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

// Named temporary files for one test, as on a file system without unnamed files.
class NamedTemporaryFiles {
 public:
  NamedTemporaryFiles() { UseNamedTemporaryFilesForTesting(true); }
  ~NamedTemporaryFiles() { UseNamedTemporaryFilesForTesting(false); }
};

TEST(ReplacingFileTest, UnnamedFileIsInvisibleUntilCommit) {
  TempDir dir;
  WriteFile(dir / "out.cub", "old");
  ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir / "out.cub", error)) << error;
  if (!file.IsUnnamed()) GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
  std::fputs("new", file.Stream());
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(ReadFileText(dir / "out.cub"), "new");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplacingFileTest, NamedFileCommitsAndDiscardsLikeUnnamed) {
  NamedTemporaryFiles named;
  TempDir dir;
  WriteFile(dir / "out.cub", "old");
  std::string error;
  {
    ReplacingFile file;
    ASSERT_TRUE(file.Open(dir / "out.cub", error));
    EXPECT_FALSE(file.IsUnnamed());
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
  }
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  ReplacingFile file;
  ASSERT_TRUE(file.Open(dir / "out.cub", error));
  std::fputs("new", file.Stream());
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(ReadFileText(dir / "out.cub"), "new");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// A child process writes a named temporary file and receives each terminating signal;
// the handlers must remove the file and still end the child by that signal.
TEST(ReplacingFileTest, TerminatingSignalsRemoveNamedTemporaryFiles) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UseNamedTemporaryFilesForTesting(true);
      InstallTemporaryFileCleanup();
      ReplacingFile file;
      std::string error;
      if (!file.Open(dir / "out.cub", error)) ::_exit(3);
      std::fputs("half", file.Stream());
      std::fflush(file.Stream());
      ::raise(signal);
      ::_exit(4);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(EntriesIn(dir.Path()), 0u);
  }
}

TEST(ReplacingFileTest, UnfinishedFileCanBeRemovedWhenTheProgramEndsAtOnce) {
  NamedTemporaryFiles named;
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
