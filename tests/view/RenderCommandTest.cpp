// panomix render and panomix extract --equirect, run as the program itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cubefile/CubeFileTestSupport.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

// Unlike test::ProgramRun, this keeps only the exit status and standard error; standard output
// goes wherever RunProgram's `out` says.
struct ProgramRun {
  int status = -1;
  std::string err;
};

// Wraps the word in single quotes and leaves its contents as they are, unlike test::ShellQuoted.
std::string Quoted(const std::string& word) {
  return "'" + word + "'";
}

// Standard output goes to `out` (a file of the test's folder) when given, else nowhere.
ProgramRun RunProgram(const test::TempDir& dir, const std::vector<std::string>& args,
                      const std::string& out = "/dev/null") {
  std::string command = Quoted(PANOMIX_PROGRAM);
  for (const std::string& arg : args)
    command += " " + Quoted(arg);
  // Standard error always lands in stderr.txt of the test's folder, which each run replaces.
  command += " >" + Quoted(out) + " 2>" + Quoted(dir / "stderr.txt");
  ProgramRun run;
  const int status = std::system(command.c_str());
  // This is the program's exit code as the shell reports it, or -1 when the process did not exit
  // normally.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = test::ReadFileText(dir / "stderr.txt");
  return run;
}

struct PngSize {
  int width = 0;
  int height = 0;
};

// The size in a PNG file's header chunk, which always comes first.
PngSize ReadPngSize(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  if (bytes.size() < 24 || bytes[1] != 'P' || bytes[12] != 'I') return {};
  auto word = [&](int at) {
    // Width and height are big-endian 32-bit words at offsets 16 and 20.
    return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
  };
  return {word(16), word(20)};
}

class RenderCommandTest : public testing::Test {
 protected:
  // Every test starts from a freshly written two-cube file in its own folder.
  void SetUp() override { test::WriteFile(file_, test::TwoCubeFile()); }

  // dir_ is declared before file_, so it is constructed first and file_ can be formed from its
  // path.
  test::TempDir dir_;
  const std::string file_ = dir_ / "two.cub";
};

// The same view rendered with one thread and with three must give byte-identical PNGs.
TEST_F(RenderCommandTest, RendersTheSameBytesWhateverTheThreads) {
  const std::string one = dir_ / "one.png", three = dir_ / "three.png";
  const ProgramRun run =
      RunProgram(dir_, {"render", file_, "--yaw", "-35.5", "--pitch", "20", "--fov", "75", "--size",
                        "160x90", "--threads", "1", "-o", one});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(RunProgram(dir_, {"render", file_, "--yaw", "-35.5", "--pitch", "20", "--fov", "75",
                              "--size", "160x90", "--threads", "3", "-o", three})
                .status,
            0);
  const PngSize size = ReadPngSize(one);
  EXPECT_EQ(size.width, 160);
  EXPECT_EQ(size.height, 90);
  EXPECT_EQ(test::ReadFileBytes(one), test::ReadFileBytes(three));

  // The defaults: cube 1 straight ahead, 1280 x 720; cube 2 looks different.
  const std::string ahead = dir_ / "ahead.png", second = dir_ / "second.png";
  ASSERT_EQ(RunProgram(dir_, {"render", file_, "-o", ahead}).status, 0);
  EXPECT_EQ(ReadPngSize(ahead).width, 1280);
  EXPECT_EQ(ReadPngSize(ahead).height, 720);
  ASSERT_EQ(RunProgram(dir_, {"render", file_, "--cube", "2", "-o", second}).status, 0);
  // Cube 2 must look different from cube 1, which shows that --cube selects a cube.
  EXPECT_NE(test::ReadFileBytes(ahead), test::ReadFileBytes(second));
}

// The picture goes wherever -o says, and is the same picture: a file (named on stdout, as
// build names its cube file), standard output for "-", a FIFO, the file a link names.
TEST_F(RenderCommandTest, ThePictureGoesWhereverOutputSaysAndIsNamed) {
  const std::vector<std::string> view = {"render", file_, "--size", "64x48"};
  auto with = [&](const std::string& output) {
    std::vector<std::string> args = view;
    args.insert(args.end(), {"-o", output});
    return args;
  };
  const std::string file = dir_ / "view.png", printed = dir_ / "stdout.txt";
  // The run's standard output goes to printed, so the announced file name can be checked.
  ASSERT_EQ(RunProgram(dir_, with(file), printed).status, 0);
  EXPECT_EQ(test::ReadFileText(printed), "wrote " + file + "\n");
  const std::vector<std::uint8_t> picture = test::ReadFileBytes(file);
  ASSERT_EQ(ReadPngSize(file).width, 64);

  // With -o -, printed receives the PNG itself, which must match the file's bytes.
  ASSERT_EQ(RunProgram(dir_, with("-"), printed).status, 0);
  EXPECT_EQ(test::ReadFileBytes(printed), picture);

  const std::string fifo = dir_ / "view.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> fromFifo;
  // Opening a FIFO for reading blocks until a writer opens it, so the read runs on its own thread
  // while the program writes.
  std::thread reader([&] { fromFifo = test::ReadFileBytes(fifo); });
  const int status = RunProgram(dir_, with(fifo)).status;
  // Should render never open the FIFO, the reader waits for a writer: give it one.
  if (status != 0) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  reader.join();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(fromFifo, picture);
  // The path is still a FIFO afterwards, so the program wrote into it rather than replacing it
  // with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  const std::string target = dir_ / "target.png", link = dir_ / "link.png";
  test::WriteFile(target, "old");
  // The relative target resolves against the link's folder, so the link points at target.png
  // beside it.
  std::filesystem::create_symlink("target.png", link);
  ASSERT_EQ(RunProgram(dir_, with(link)).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The old content is replaced through the link, and the link itself stays a link.
  EXPECT_EQ(test::ReadFileBytes(target), picture);
}

TEST_F(RenderCommandTest, RenderRefusesWhatItCannotDo) {
  const std::string out = dir_ / "v.png";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Usage mistakes exit 2, while files that cannot be read, found or written exit 1; each message
  // is matched as a substring of standard error.
  const Case cases[] = {
      {{"render", file_}, 2, "no output picture given"},
      {{"render", "-o", out}, 2, "no cube file given"},
      {{"render", file_, "-o", out, "--fov", "0"},
       2,
       "bad value 0 for --fov: the field of view must be 1 to 170 degrees\n"},
      {{"render", file_, "-o", out, "--pitch", "91"},
       2,
       "bad value 91 for --pitch: give degrees from -90 to 90\n"},
      {{"render", file_, "-o", out, "--size", "0x10"},
       2,
       "bad value 0x10 for --size: give WIDTHxHEIGHT, each from 1 to 32768 pixels\n"},
      {{"render", file_, "-o", out, "--size", "640"},
       2,
       "bad value 640 for --size: give WIDTHxHEIGHT, each from 1 to 32768 pixels\n"},
      {{"render", file_, "-o", out, "--yaw"}, 2, "missing value or unknown option --yaw"},
      {{"render", file_, "-o", out, "--spin", "3"}, 2, "unknown option --spin"},
      {{"render", file_, "-o", out, "--cube", "3"}, 1, "has no readable cube 3"},
      {{"render", dir_ / "missing.cub", "-o", out},
       1,
       "panomix render: cannot open " + (dir_ / "missing.cub") + ": No such file or directory\n"},
      {{"render", dir_ / "notes.txt", "-o", out},
       1,
       "notes.txt is not a cube file: its first bytes are not a cube file's counts; name a .cub "
       "file that panomix build wrote\n"},
      {{"render", file_, "-o", dir_ / "no/such/folder/v.png"}, 1, "cannot write"},
      {{"render", file_, "-o", dir_ / "./two.cub"},
       2,
       "is the cube file itself, which the picture would replace"},
  };
  // The text is written before the loop runs, and the case list only names its path.
  test::WriteFile(dir_ / "notes.txt", "[General]\nTotalCubes=1\n");
  const std::vector<std::uint8_t> cube = test::ReadFileBytes(file_);
  for (const Case& c : cases) {
    // The last argument tells the cases apart in the failure output.
    SCOPED_TRACE(testing::Message() << c.args.back() << " expecting " << c.says);
    const ProgramRun run = RunProgram(dir_, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // No case may leave a picture behind, and the case that names the cube file as output must leave
  // it unchanged byte for byte.
  EXPECT_FALSE(test::FileExists(out));
  EXPECT_TRUE(test::ReadFileBytes(file_) == cube);
}

TEST_F(RenderCommandTest, RenderDrawsADamagedFileAndSaysSo) {
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(file_);
  // Cutting 5000 bytes makes the file invalid; cube 2 is still drawn into a default 1280-wide
  // picture, but the exit status is 1.
  bytes.resize(bytes.size() - 5000);
  const std::string damaged = dir_ / "damaged.cub", out = dir_ / "d.png";
  test::WriteFile(damaged, bytes);
  const ProgramRun run = RunProgram(dir_, {"render", damaged, "--cube", "2", "-o", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("not a valid cube file"), std::string::npos) << run.err;
  EXPECT_EQ(ReadPngSize(out).width, 1280);
}

TEST_F(RenderCommandTest, ExtractWritesEachCubeAsAnEquirectangularPicture) {
  const std::string folder = dir_ / "sphere";
  ProgramRun run =
      RunProgram(dir_, {"extract", file_, "--equirect", "--width", "300", "-o", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"/cube1_equirect.png", "/cube2_equirect.png"}) {
    SCOPED_TRACE(name);
    const PngSize size = ReadPngSize(folder + name);
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 150);
  }
  EXPECT_FALSE(test::FileExists(folder + "/cube1_face1.png"));

  // Four times the picture side of 64-pixel tiles: 4 x 4 x 62.
  run = RunProgram(dir_, {"extract", file_, "--equirect", "-o", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadPngSize(folder + "/cube1_equirect.png").width, 992);

  // A width of 301, a width that is not a number, and --width without --equirect each exit 2.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"extract", file_, "--equirect", "--width", "301", "-o", folder},
        std::vector<std::string>{"extract", file_, "--equirect", "--width", "x", "-o", folder},
        std::vector<std::string>{"extract", file_, "--width", "300", "-o", folder}}) {
    // This labels each run by its fourth and fifth words: "--width 301", "--width x", and "300 -o"
    // for the run without --equirect.
    SCOPED_TRACE(args[3] + " " + args[4]);
    EXPECT_EQ(RunProgram(dir_, args).status, 2);
  }
}

TEST_F(RenderCommandTest, ViewRefusesAnUnreadableFileWithTheReadersReason) {
  const ProgramRun run = RunProgram(dir_, {"view", dir_ / "missing.cub"});
  EXPECT_EQ(run.status, 1);
  // Here the whole of standard error is compared, not just a substring.
  EXPECT_EQ(run.err, "panomix view: cannot open " + (dir_ / "missing.cub") +
                         ": No such file or directory\n");
  // A missing file name, or a cube number that is not a number, is a usage error.
  EXPECT_EQ(RunProgram(dir_, {"view"}).status, 2);
  EXPECT_EQ(RunProgram(dir_, {"view", file_, "--cube", "x"}).status, 2);
  // Refused before a window is opened: a file of another kind, a cube the file lacks.
  test::WriteFile(dir_ / "notes.txt", "[General]\nTotalCubes=1\n");
  const ProgramRun notCube = RunProgram(dir_, {"view", dir_ / "notes.txt"});
  EXPECT_EQ(notCube.status, 1);
  EXPECT_NE(notCube.err.find("panomix view: " + (dir_ / "notes.txt") + " is not a cube file"),
            std::string::npos)
      << notCube.err;
  const ProgramRun noCube = RunProgram(dir_, {"view", file_, "--cube", "9"});
  EXPECT_EQ(noCube.status, 1);
  // The message counts the cubes that the file's table lists.
  EXPECT_NE(noCube.err.find("has no readable cube 9 (its cube table lists 2); choose another "
                            "with --cube"),
            std::string::npos)
      << noCube.err;
}

}  // namespace
}  // namespace panomix
