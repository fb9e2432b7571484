/*
 * Tests for ReplacingFile, which takes a target path (or standard output), hands out a stdio
 * stream to write into, and changes the target only on Commit; Discard or destruction without
 * Commit leaves it as it was. The expected call order is Open or OpenStandardOutput, writes
 * through Stream(), then Commit or Discard. A directory entry count shows that ordinary targets
 * get their bytes through a temporary file, unnamed where the file system allows and named
 * otherwise, and that nothing is left behind. Links, devices, FIFOs, sockets, block devices,
 * standard output and the signal-time cleanup of named temporaries each get their own test.
 */
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::FileExists;
using test::ReadFileText;
using test::TempDir;
using test::WriteFile;

// Counts the folder's top-level entries only; a temporary file left beside the target shows up as
// one more than expected.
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
  // The target still reads "old" before Commit, so the writes went somewhere else.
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
  // Leaving scope without Commit must have thrown the written bytes away.
  EXPECT_EQ(ReadFileText(dir / "out.cub"), "old");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);

  ReplacingFile fresh;
  ASSERT_TRUE(fresh.Open(dir / "new.cub", error));
  fresh.Discard();
  // Discard on a target that did not exist before leaves no file under its name.
  EXPECT_FALSE(FileExists(dir / "new.cub"));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// Named temporary files for one test, as on a file system without unnamed files.
class NamedTemporaryFiles {
 public:
  // The switch set here is not tied to an object, so the destructor turns it back off for the
  // tests that follow.
  NamedTemporaryFiles() { UseNamedTemporaryFilesForTesting(true); }
  ~NamedTemporaryFiles() { UseNamedTemporaryFilesForTesting(false); }
};

TEST(ReplacingFileTest, UnnamedFileIsInvisibleUntilCommit) {
  TempDir dir;
  WriteFile(dir / "out.cub", "old");
  ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir / "out.cub", error)) << error;
  // The test only means something where Open got an unnamed file, so it is skipped elsewhere.
  if (!file.IsUnnamed()) GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
  std::fputs("new", file.Stream());
  // Still one entry while data is written: the unnamed temporary has no name in the folder.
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
    // Two entries, the target and the named temporary beside it.
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
  }
  // Destruction removed the named temporary and left the target alone.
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
  // Each signal runs in its own fresh folder and its own child.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    // Forked so that the raised signal ends the child and not the test program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UseNamedTemporaryFilesForTesting(true);
      InstallTemporaryFileCleanup();
      ReplacingFile file;
      std::string error;
      // Exit code 3 marks a failed Open, 4 a raise that returned, so each failure shows up as an
      // exit status instead of a signal.
      if (!file.Open(dir / "out.cub", error)) ::_exit(3);
      std::fputs("half", file.Stream());
      // Flushed so that the bytes have reached the temporary file before the signal arrives.
      std::fflush(file.Stream());
      ::raise(signal);
      ::_exit(4);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    // The folder had no target, so zero entries means the handler removed the named temporary.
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
  // The unfinished file's named temporary is removed without any destructor running, which takes
  // the folder from one entry to zero.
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
  // The message is the system's text for a missing path, with nothing added.
  EXPECT_EQ(error, "No such file or directory");
}

// What arrives at the reading end of a FIFO or socket while a ReplacingFile writes to it.
class Reader {
 public:
  // The thread runs the open callback itself, because opening a FIFO for reading or accepting on a
  // socket blocks until the writer side arrives. A negative descriptor ends the thread with empty
  // text.
  explicit Reader(std::function<int()> open)
      : thread_([this, open] {
          const int fd = open();
          if (fd < 0) return;
          char buffer[256];
          ssize_t got;
          // read returns 0 only once every writer has closed, so the loop and Finish end when the
          // writer is done.
          while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            text_.append(buffer, static_cast<std::size_t>(got));
          ::close(fd);
        }) {}
  // Must be called before destruction, because destroying a joinable std::thread ends the program.
  std::string Finish() {
    thread_.join();
    return text_;
  }

 private:
  // Declared before thread_, so the string exists before the thread starts appending to it.
  std::string text_;
  std::thread thread_;
};

mode_t KindOf(const std::string& path) {
  struct stat info {};
  // lstat reports a link as a link rather than what it names; 0 means the path could not be
  // examined.
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Writes "abc" and then, for a seeking writer, puts "X" over the "a", as the cube file puts
// its offsets into the tables it wrote first.
bool WriteAndCommit(ReplacingFile& file, ReplacingFile::Access access, std::string& error) {
  // A sequential writer ends with "abc", a seeking one with "Xbc".
  std::fputs("abc", file.Stream());
  if (access == ReplacingFile::Access::kSeekable) {
    std::fseek(file.Stream(), 0, SEEK_SET);
    std::fputc('X', file.Stream());
    std::fseek(file.Stream(), 0, SEEK_END);
  }
  return file.Commit(error);
}

constexpr ReplacingFile::Access kBothAccesses[] = {ReplacingFile::Access::kSequential,
                                                   ReplacingFile::Access::kSeekable};

TEST(ReplacingFileTest, ALinkIsFollowedAndTheFileItNamesReplaced) {
  TempDir dir;
  WriteFile(dir / "real.png", "old");
  // The link's target is relative, so it names real.png in the same folder.
  std::filesystem::create_symlink("real.png", dir / "link.png");
  ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir / "link.png", error)) << error;
  ASSERT_TRUE(WriteAndCommit(file, ReplacingFile::Access::kSequential, error)) << error;
  EXPECT_EQ(KindOf(dir / "link.png"), S_IFLNK);
  EXPECT_EQ(ReadFileText(dir / "real.png"), "abc");
  // Two entries: the link and real.png, with no temporary left.
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(ReplacingFileTest, LinksThatNameNothingAreRefusedWithTheReason) {
  TempDir dir;
  std::filesystem::create_symlink("gone.png", dir / "dangling.png");
  std::filesystem::create_symlink("loop2.png", dir / "loop1.png");
  std::filesystem::create_symlink("loop1.png", dir / "loop2.png");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"dangling.png",
       "it is a symbolic link to gone.png, which does not exist; name the file itself, or "
       "remove the link"},
      {"loop1.png",
       "it is a symbolic link to loop2.png, which leads round in a loop; name the file "
       "itself, or remove the link"},
  };
  for (const auto& c : cases) {
    ReplacingFile file;
    std::string error;
    EXPECT_FALSE(file.Open(dir / c.name, error)) << c.name;
    EXPECT_EQ(error, c.reason);
    // A refused link is left as it was.
    EXPECT_EQ(KindOf(dir / c.name), S_IFLNK) << c.name;
  }
  EXPECT_FALSE(FileExists(dir / "gone.png"));
  // Only the three links remain; Open did not create gone.png.
  EXPECT_EQ(EntriesIn(dir.Path()), 3u);
}

TEST(ReplacingFileTest, ADeviceIsWrittenInPlaceAndStaysADevice) {
  for (const ReplacingFile::Access access : kBothAccesses) {
    ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.Open("/dev/null", error, access)) << error;
    // A character device is written directly rather than replaced through a temporary.
    EXPECT_TRUE(file.IsInPlace());
    ASSERT_TRUE(WriteAndCommit(file, access, error)) << error;
    EXPECT_EQ(KindOf("/dev/null"), S_IFCHR);
  }
}

TEST(ReplacingFileTest, AFullDeviceFailsTheCommitWithTheSystemsReason) {
  for (const ReplacingFile::Access access : kBothAccesses) {
    ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.Open("/dev/full", error, access)) << error;
    // Writes to /dev/full fail, and that failure comes back from Commit.
    EXPECT_FALSE(WriteAndCommit(file, access, error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(KindOf("/dev/full"), S_IFCHR);
  }
}

TEST(ReplacingFileTest, AFifoGetsTheBytesAndStaysAFifo) {
  const struct {
    ReplacingFile::Access access;
    const char* expected;
  } cases[] = {{ReplacingFile::Access::kSequential, "abc"},
               {ReplacingFile::Access::kSeekable, "Xbc"}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string fifo = dir / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO's reading end waits for a writer, so it happens on the reader's thread.
    Reader reader([&] { return ::open(fifo.c_str(), O_RDONLY); });
    ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.Open(fifo, error, c.access)) << error;
    ASSERT_TRUE(WriteAndCommit(file, c.access, error)) << error;
    EXPECT_EQ(reader.Finish(), c.expected);
    EXPECT_EQ(KindOf(fifo), S_IFIFO);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }
}

// A seeking writer's bytes reach the FIFO only whole: a build that fails sends nothing.
TEST(ReplacingFileTest, ADiscardedSeekingWriteSendsNothingToItsFifo) {
  TempDir dir;
  const std::string fifo = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Reader reader([&] { return ::open(fifo.c_str(), O_RDONLY); });
  {
    ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.Open(fifo, error, ReplacingFile::Access::kSeekable)) << error;
    std::fputs("half a cube file", file.Stream());
  }
  // Finish returning at all means the FIFO's write end was opened and closed; "" means no bytes
  // were sent through it.
  EXPECT_EQ(reader.Finish(), "");
}

TEST(ReplacingFileTest, ASocketIsConnectedToAndWritten) {
  TempDir dir;
  const std::string path = dir / "out.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less than the array size, so strcpy still has room for the terminating zero.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // accept blocks until ReplacingFile connects, so it runs on the reader's thread.
  Reader reader([&] { return ::accept(listener, nullptr, nullptr); });
  ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error)) << error;
  ASSERT_TRUE(WriteAndCommit(file, ReplacingFile::Access::kSequential, error)) << error;
  EXPECT_EQ(reader.Finish(), "abc");
  ::close(listener);
  // The socket file stays in place after the listener is closed.
  EXPECT_EQ(KindOf(path), S_IFSOCK);
}

TEST(ReplacingFileTest, ABlockDeviceIsRefused) {
  TempDir dir;
  const std::string disk = dir / "disk";
  // Creating a block device needs privileges the test may not have, so it is skipped when mknod
  // fails.
  if (::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 200)) != 0) {
    GTEST_SKIP() << "cannot make a block device here: " << std::strerror(errno);
  }
  ReplacingFile file;
  std::string error;
  EXPECT_FALSE(file.Open(disk, error));
  EXPECT_EQ(error,
            "it is a block device (a disk or a partition), which Panomix does not write over; "
            "name a file");
  // The refused device node is left in place unchanged.
  EXPECT_EQ(KindOf(disk), S_IFBLK);
}

// In a child, so that the test program's own standard output is left alone.
TEST(ReplacingFileTest, StandardOutputIsWrittenInPlaceAndStaysOpen) {
  for (const ReplacingFile::Access access : kBothAccesses) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(pipeEnds[1], STDOUT_FILENO);
      ::close(pipeEnds[0]);
      ::close(pipeEnds[1]);
      ReplacingFile file;
      std::string error;
      const bool written = file.OpenStandardOutput(error, access) &&
                           WriteAndCommit(file, access, error) &&
                           ::write(STDOUT_FILENO, "!", 1) == 1;
      ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    // The pipe's read end is already open, so the callback just hands it over. The parent closed
    // its copy of the write end, so the reader reaches end of file when the child exits.
    Reader reader([&] { return pipeEnds[0]; });
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's output, plus the "!" written after it, arrives in order through the pipe.
    EXPECT_EQ(reader.Finish(), access == ReplacingFile::Access::kSeekable ? "Xbc!" : "abc!");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
}  // namespace panomix
