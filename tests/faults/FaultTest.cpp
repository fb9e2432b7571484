// Faults met by the program itself: hostile paths, files that are not files, names that
// collide, full disks and signals. Each row runs `panomix` as a child and states the exit
// status, a part of the message, and what is on disk afterwards: the earlier cube file
// byte for byte, no temporary file, no file under the real name of an output that failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/Tga.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

namespace fs = std::filesystem;
using test::FileExists;
using test::ReadFileBytes;
using test::ReadFileText;
using test::TempDir;
using test::WriteFile;

struct ChildRun {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  bool hung = false;
  std::string output;  // stdout and stderr
};

struct ChildOptions {
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // Whether a write past the limit ends the child by SIGXFSZ, rather than failing.
  bool fileSizeSignal = false;
  // Called with the child's pid while it runs; may send it a signal.
  std::function<void(pid_t)> whileRunning;
};

constexpr auto kHangLimit = std::chrono::seconds(30);

ChildRun RunProgram(const std::vector<std::string>& args, const std::string& outputPath,
                    const ChildOptions& options = {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (options.fileSizeLimit != RLIM_INFINITY) {
      // Ignored, a write past the limit fails with EFBIG.
      if (!options.fileSizeSignal) ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(PANOMIX_PROGRAM)};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(PANOMIX_PROGRAM, argv.data());
    ::_exit(127);
  }
  ChildRun run;
  if (options.whileRunning) options.whileRunning(child);
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.hung = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.output = ReadFileText(outputPath);
  return run;
}

void WriteGradientFace(const std::string& path, int side, int face) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const std::size_t pixel = i / 3;
    rgb[i] = static_cast<std::uint8_t>(pixel % side);
    rgb[i + 1] = static_cast<std::uint8_t>(pixel / side);
    rgb[i + 2] = static_cast<std::uint8_t>(face * 40);
  }
  ASSERT_EQ(TgaWrite24(rgb.data(), side, side, 0, path.c_str()), 1);
}

std::string IniText(int cubes, const std::string& faces) {
  std::string ini = "[General]\nTotalCubes=" + std::to_string(cubes) +
                    "\n[Palette_1]\nNumberOfColors=64\nTotalFileSets=1\nFileSet_1=" + faces +
                    "*.tga\n";
  for (int c = 1; c <= cubes; ++c) {
    ini += "[Cube_" + std::to_string(c) + "]\nBasenameTGA=" + faces +
           "a*.tga\nFormat=CompressedLZWPal8\n";
  }
  return ini;
}

// Names of the temporary files left in `folder` and its sub-folders.
std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".panomix-", 0) == 0) found.push_back(name);
  }
  return found;
}

// A folder with six faces and a cube specifier whose cube file was built once.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir / "faces").c_str(), 0755), 0);
    for (int f = 1; f <= 6; ++f)
      WriteGradientFace(dir / ("faces/a" + std::to_string(f) + ".tga"), 512, f);
    WriteFile(ini, IniText(1, "faces\\"));
    const ChildRun first = Run({"build", "-q", ini});
    ASSERT_EQ(first.status, 0) << first.output;
    earlier = ReadFileBytes(cube);
    ASSERT_FALSE(earlier.empty());
  }
  ChildRun Run(const std::vector<std::string>& args, const ChildOptions& options = {}) {
    return RunProgram(args, outputs / "output.txt", options);
  }

  TempDir dir;
  TempDir outputs;
  std::string ini = dir / "cubes.ini";
  std::string cube = dir / "cubes.cub";
  std::vector<std::uint8_t> earlier;
};

std::vector<std::string> LinesFrom(const std::vector<std::string>& lines,
                                   const std::string& first) {
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (*line == first) return {line, lines.end()};
  }
  return {};
}

struct FaultRow {
  const char* name;
  // Plants the fault and gives the program's arguments.
  std::function<std::vector<std::string>(const TempDir&)> arrange;
  int status;
  const char* message;
  // Files that must not exist afterwards (relative to the fixture's folder).
  std::vector<std::string> absent;
};

std::string Face(const TempDir& dir, int face) {
  return dir / ("faces/a" + std::to_string(face) + ".tga");
}

void Replace(const std::string& path, const std::function<int(const char*)>& make) {
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(make(path.c_str()), 0);
}

int MakeFifo(const char* path) {
  return ::mkfifo(path, 0644);
}
int MakeFolder(const char* path) {
  return ::mkdir(path, 0755);
}

TEST_F(FaultTest, RefusedFaultsLeaveTheEarlierCubeFileAndNoTemporaryFile) {
  using Args = std::vector<std::string>;
  const FaultRow rows[] = {
      {"face that is a FIFO",
       [](const TempDir& d) {
         Replace(Face(d, 3), MakeFifo);
         return Args{"build", d / "cubes.ini"};
       },
       1,
       "cannot load face 3 from faces\\a3.tga: not a regular file",
       {}},
      {"face that is a folder",
       [](const TempDir& d) {
         Replace(Face(d, 2), MakeFolder);
         return Args{"build", d / "cubes.ini"};
       },
       1,
       "cannot load face 2 from faces\\a2.tga: not a regular file",
       {}},
      {"sample matched by the wildcard that is a FIFO is skipped",
       [](const TempDir& d) {
         EXPECT_EQ(MakeFifo((d / "faces/zz.tga").c_str()), 0);
         return Args{"build", d / "cubes.ini"};
       },
       0,
       "Done processing",
       {}},
      {"INI that is a FIFO",
       [](const TempDir& d) {
         EXPECT_EQ(MakeFifo((d / "fifo.ini").c_str()), 0);
         return Args{"build", d / "fifo.ini"};
       },
       1,
       "could not open",
       {"panomix.log"}},
      {"INI that is a folder",
       [](const TempDir& d) {
         EXPECT_EQ(MakeFolder((d / "folder.ini").c_str()), 0);
         return Args{"build", d / "folder.ini"};
       },
       1,
       "/folder.ini!",
       {"panomix.log", "folder.cub"}},
      {"INI named like its own cube file",
       [](const TempDir& d) {
         WriteFile(d / "other.cub", ReadFileText(d / "cubes.ini"));
         return Args{"build", d / "other.cub"};
       },
       1,
       "other.cub would overwrite it",
       {"panomix.log"}},
      {"INI named panomix.log",
       [](const TempDir& d) {
         WriteFile(d / "panomix.log", ReadFileText(d / "cubes.ini"));
         return Args{"build", d / "panomix.log"};
       },
       1,
       "would empty it before it is read",
       {"panomix.cub"}},
      {"panomix.log a symbolic link",
       [](const TempDir& d) {
         WriteFile(d / "faces/victim.txt", "keep me");
         EXPECT_EQ(::symlink((d / "faces/victim.txt").c_str(), (d / "panomix.log").c_str()), 0);
         return Args{"build", d / "cubes.ini"};
       },
       1,
       "panomix.log is a symbolic link",
       {}},
      {"TotalCubes whose offset table alone passes 4 GiB",
       [](const TempDir& d) {
         std::string ini = IniText(1, "faces\\");
         ini.replace(ini.find("TotalCubes=1"), 12, "TotalCubes=2147483647");
         WriteFile(d / "cubes.ini", ini);
         return Args{"build", d / "cubes.ini"};
       },
       1,
       "cannot place Cube_1 in",
       {}},
      {"palette cube and a file set that matches nothing",
       [](const TempDir& d) {
         std::string ini = IniText(1, "faces\\");
         ini.replace(ini.find("FileSet_1=faces"), 15, "FileSet_1=nothing");
         WriteFile(d / "cubes.ini", ini);
         return Args{"build", d / "cubes.ini"};
       },
       1,
       "no sample image of FileSet_1 (nothing\\*.tga) in section Palette_1",
       {}},
      {"palette cube and samples that all fail to load",
       [](const TempDir& d) {
         std::string ini = IniText(1, "faces\\");
         ini.replace(ini.find("FileSet_1=faces\\"), 16, "FileSet_1=junk/");
         WriteFile(d / "cubes.ini", ini);
         EXPECT_EQ(::mkdir((d / "junk").c_str(), 0755), 0);
         WriteFile(d / "junk/notes.tga", "not a picture");
         return Args{"build", d / "cubes.ini"};
       },
       1,
       "Cube_1 (CompressedLZWPal8) takes its colours from the colour map they make",
       {}},
      {"inspect of a FIFO",
       [](const TempDir& d) {
         EXPECT_EQ(MakeFifo((d / "pipe.cub").c_str()), 0);
         return Args{"inspect", d / "pipe.cub"};
       },
       1,
       "not a regular file",
       {}},
      {"extract of a FIFO",
       [](const TempDir& d) {
         EXPECT_EQ(MakeFifo((d / "pipe.cub").c_str()), 0);
         return Args{"extract", d / "pipe.cub", "-o", d / "pictures"};
       },
       1,
       "not a regular file",
       {"pictures"}},
      {"palette of a FIFO",
       [](const TempDir& d) {
         EXPECT_EQ(MakeFifo((d / "pipe.cub").c_str()), 0);
         return Args{"palette", d / "pipe.cub"};
       },
       1,
       "cannot open: not a regular file",
       {}},
      {"palette of a folder",
       [](const TempDir& d) {
         return Args{"palette", d / "faces"};
       },
       1,
       "cannot open: not a regular file",
       {}},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir fresh;
    fs::copy(dir.Path(), fresh.Path(), fs::copy_options::recursive);
    fs::remove(fresh / "panomix.log");
    const std::vector<std::string> args = row.arrange(fresh);
    const ChildRun run = Run(args);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, row.status) << run.output;
    EXPECT_NE(run.output.find(row.message), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileBytes(fresh / "cubes.cub"), earlier);
    EXPECT_EQ(TemporaryFilesIn(fresh.Path()), std::vector<std::string>{});
    for (const std::string& name : row.absent) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(fresh / name))) << name;
    }
    if (FileExists(fresh / "faces/victim.txt")) {
      EXPECT_EQ(ReadFileText(fresh / "faces/victim.txt"), "keep me");
    }
  }
}

// A build that can tell it will fail at a cube (one its specifier has no section for, or
// one past 4 GiB of offset table) writes not a byte of cube file: under a file size
// limit far below its table or its first cubes it is not ended by SIGXFSZ. Its log and
// messages are those of the cube it fails at, after all the cubes before it.
TEST_F(FaultTest, BuildsSureToFailWriteNothingAndReportAsTheyAlwaysDid) {
  struct Row {
    const char* name;
    const char* totalCubes;
    int sections;
    std::vector<std::string> logFromColorMap;  // with @INI@ for the specifier's path
  };
  const std::string built = "cannot find BasenameTGA in section ";
  const Row rows[] = {
      {"three cubes, two sections",
       "3",
       2,
       {"Writing ColorMap...", "Building Cube_1...", "Writing Cube_1...", "Building Cube_2...",
        "Writing Cube_2...", "Building Cube_3...", built + "Cube_3 in file @INI@",
        "Unable to build Cube_3..."}},
      {"a thousand million cubes, one section: 4 GB of table",
       "1000000000",
       1,
       {"Writing ColorMap...", "Building Cube_1...", "Writing Cube_1...", "Building Cube_2...",
        built + "Cube_2 in file @INI@", "Unable to build Cube_2..."}},
      {"a table past 4 GiB",
       "2147483647",
       2,
       {"Writing ColorMap...", "Building Cube_1...",
        "cannot place Cube_1 in @CUB@: cube files end at 4 GiB"}},
      {"a count past the int range, no section",
       "99999999999",
       0,
       {"Writing ColorMap...", "Building Cube_1...", built + "Cube_1 in file @INI@",
        "Unable to build Cube_1..."}},
      {"two cubes, no section",
       "2",
       0,
       {"Writing ColorMap...", "Building Cube_1...", built + "Cube_1 in file @INI@",
        "Unable to build Cube_1..."}},
  };
  ChildOptions options;
  options.fileSizeLimit = 64 * 1024;
  options.fileSizeSignal = true;
  ASSERT_LT(options.fileSizeLimit, earlier.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = IniText(row.sections, "faces\\");
    text.replace(text.find("TotalCubes="), std::strlen("TotalCubes=") + 1,
                 std::string("TotalCubes=") + row.totalCubes);
    WriteFile(ini, text);
    const auto started = std::chrono::steady_clock::now();
    const ChildRun run = Run({"build", ini}, options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1) << run.output;
    std::vector<std::string> expected;
    for (std::string line : row.logFromColorMap) {
      if (const std::size_t at = line.find("@INI@"); at != std::string::npos)
        line.replace(at, 5, ini);
      if (const std::size_t at = line.find("@CUB@"); at != std::string::npos)
        line.replace(at, 5, cube);
      expected.push_back(line);
    }
    EXPECT_EQ(LinesFrom(test::SplitLines(ReadFileText(dir / "panomix.log")), "Writing ColorMap..."),
              expected);
    EXPECT_NE(run.output.find(expected.back()), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileBytes(cube), earlier);
    EXPECT_EQ(TemporaryFilesIn(dir.Path()), std::vector<std::string>{});
  }
}

// Samples that cannot be used, with no cube taking its colours from the colour map:
// the build goes on, and says on stderr (never in the log) which file and why.
TEST_F(FaultTest, SkippedSamplesAreWarnedAboutOutsideTheLog) {
  struct Row {
    const char* name;
    const char* fileSets;  // in place of the one file set of the faces
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      {"a file set that matches nothing",
       "TotalFileSets=2\nFileSet_1=faces\\*.tga\nFileSet_2=nothing/*.tga",
       {"warning: FileSet_2 (nothing/*.tga) in section Palette_1 matches no file"}},
      {"a sample that is no picture",
       "TotalFileSets=1\nFileSet_1=faces\\*.t*",
       {"warning: sample faces\\notes.txt skipped: not a PNG, JPEG or TIFF image, and as a TGA "
        "image: the header is cut short"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = IniText(1, "faces\\");
    const std::string fileSet = "TotalFileSets=1\nFileSet_1=faces\\*.tga";
    text.replace(text.find(fileSet), fileSet.size(), row.fileSets);
    text.replace(text.find("CompressedLZWPal8"), 17, "CompressedLZW888");
    WriteFile(ini, text);
    WriteFile(dir / "faces/notes.txt", "not a picture");
    const ChildRun run = Run({"build", ini});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string log = ReadFileText(dir / "panomix.log");
    for (const std::string& warning : row.warnings) {
      EXPECT_NE(run.output.find(warning), std::string::npos) << run.output;
      EXPECT_EQ(log.find(warning.substr(std::strlen("warning: "))), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("warning"), std::string::npos) << log;
  }
}

// The peak resident memory, in KiB, of `panomix` run with `args`, and its exit status.
std::pair<long, int> PeakMemoryOf(const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(PANOMIX_PROGRAM)};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(PANOMIX_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return {-1, -1};
  return {usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A cube file of 3 GiB, all but its first megabytes a hole: inspect and extract read
// only what they look at, so their memory stays far below the file's size.
TEST_F(FaultTest, HugeSparseCubeFileIsReadInLittleMemory) {
  const std::string big = dir / "big.cub";
  fs::copy_file(cube, big);
  fs::resize_file(big, std::uintmax_t{3} << 30);
  constexpr long kMemoryBound = 128 * 1024;  // KiB
  const std::vector<std::vector<std::string>> commands = {
      {"inspect", big},
      {"extract", big, "-o", dir / "pictures"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const auto [peak, status] = PeakMemoryOf(args);
    EXPECT_EQ(status, 0);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kMemoryBound);
  }
}

TEST_F(FaultTest, DeviceAndRootAsIniAreRefusedBeforeAnythingIsWritten) {
  for (const char* path : {"/dev/null", "/"}) {
    SCOPED_TRACE(path);
    const std::string logBeside =
        std::string(path) == "/" ? "/panomix.log" : std::string("/dev/panomix.log");
    const bool logWasThere = FileExists(logBeside);
    const ChildRun run = Run({"build", path});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("could not open ") + path + "!"), std::string::npos)
        << run.output;
    EXPECT_EQ(FileExists(logBeside), logWasThere);
  }
}

// A write past the file size limit fails with EFBIG inside a buffered write; the message
// names that call's error, and the earlier cube file stays.
TEST_F(FaultTest, FailedWriteNamesTheSystemsReasonAndKeepsTheEarlierFile) {
  ChildOptions options;
  options.fileSizeLimit = 64 * 1024;
  ASSERT_LT(options.fileSizeLimit, earlier.size());
  const ChildRun run = Run({"build", "-q", ini}, options);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("File too large"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(cube), earlier);
  EXPECT_EQ(TemporaryFilesIn(dir.Path()), std::vector<std::string>{});
}

// A small tmpfs filled up to a few kilobytes: the build, extract and palette exports all
// meet ENOSPC.
class FullDiskTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    if (HasFatalFailure()) return;
    if (::mount("tmpfs", disk.Path().c_str(), "tmpfs", 0, "size=8m") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                   << "); a full disk needs one";
    }
    mounted = true;
    diskIni = disk / "cubes.ini";
    diskCube = disk / "cubes.cub";
    WriteFile(diskIni, IniText(1, dir / "faces/"));
    const ChildRun first = Run({"build", "-q", diskIni});
    ASSERT_EQ(first.status, 0) << first.output;
    diskEarlier = ReadFileBytes(diskCube);
    FillDisk();
  }
  void TearDown() override {
    if (mounted) ::umount2(disk.Path().c_str(), MNT_DETACH);
  }
  // Fills the file system and frees one page for the progress log.
  void FillDisk() {
    const std::string filler = disk / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<char> block(65536, 'x');
    std::size_t size = 0;
    ssize_t wrote;
    while ((wrote = ::write(fd, block.data(), block.size())) > 0)
      size += static_cast<std::size_t>(wrote);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size - 4096)), 0);
    ::close(fd);
  }

  TempDir disk;
  bool mounted = false;
  std::string diskIni;
  std::string diskCube;
  std::vector<std::uint8_t> diskEarlier;
};

TEST_F(FullDiskTest, EveryOutputIsWholeOrAbsent) {
  {
    SCOPED_TRACE("build");
    const ChildRun run = Run({"build", "-q", diskIni});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileBytes(diskCube), diskEarlier);
  }
  {
    SCOPED_TRACE("extract");
    const ChildRun run = Run({"extract", cube, "-o", disk / "pictures", "--format", "tga"});
    EXPECT_EQ(run.status, 1) << run.output;
    for (const auto& entry : fs::directory_iterator(disk / "pictures")) {
      ADD_FAILURE() << "left " << entry.path();
    }
  }
  {
    SCOPED_TRACE("palette");
    ASSERT_EQ(::unlink((disk / "filler").c_str()), 0);
    FillDisk();
    // The last page too: not even the RIFF palette's 1048 bytes fit.
    WriteFile(disk / "last", std::string(4096, 'x'));
    const ChildRun run = Run({"palette", cube, "--riff", disk / "out.pal"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_FALSE(FileExists(disk / "out.pal"));
  }
  EXPECT_EQ(TemporaryFilesIn(disk.Path()), std::vector<std::string>{});
}

// A build of several cubes is sent each terminating signal while it writes its cube file.
TEST_F(FaultTest, SignalsDuringABuildLeaveNoTemporaryFile) {
  WriteFile(ini, IniText(4, "faces\\"));
  ASSERT_EQ(Run({"build", "-q", ini}).status, 0);
  earlier = ReadFileBytes(cube);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    ChildOptions options;
    options.whileRunning = [&](pid_t child) {
      // Sent once the cube file is being written.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (ReadFileText(dir / "panomix.log").find("Building Cube_2") == std::string::npos &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::kill(child, signal);
    };
    fs::remove(dir / "panomix.log");
    const ChildRun run = Run({"build", ini}, options);
    EXPECT_EQ(run.signal, signal) << run.output;
    EXPECT_EQ(ReadFileBytes(cube), earlier);
    EXPECT_EQ(TemporaryFilesIn(dir.Path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace panomix
