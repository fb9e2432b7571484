// The progress line on a terminal: each command runs once with its messages going to a file
// and once with them going to a pseudo-terminal. On the terminal the lines that scroll
// away are exactly the file's, the log is the same, the progress line shows what the
// command works on, and it is gone at the end; with -q there is none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "golden/GoldenCases.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

constexpr const char* kEraseLine = "\r\x1b[K";

// What a terminal showed: the lines written whole, each text the progress line held before
// it was erased, and what was left on the last line at the end.
struct TerminalRun {
  int status = -1;
  std::string lines;
  std::vector<std::string> progress;
  std::string left;
};

TerminalRun Screen(const std::string& bytes) {
  TerminalRun run;
  std::string current;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 4, kEraseLine) == 0) {
      if (!current.empty()) run.progress.push_back(current);
      current.clear();
      i += 3;
    } else if (bytes[i] == '\n') {
      run.lines += current + "\n";
      current.clear();
    } else {
      current += bytes[i];
    }
  }
  run.left = current;
  return run;
}

// Runs the program in `folder` with standard error on a pseudo-terminal (raw, so that
// newlines stay as they are, and wide enough for whole lines) and standard output in
// stdout.txt there.
TerminalRun RunOnTerminal(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> words = {PANOMIX_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 400;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    termios mode{};
    tcgetattr(STDERR_FILENO, &mode);
    cfmakeraw(&mode);
    tcsetattr(STDERR_FILENO, TCSANOW, &mode);
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalRun run;
  if (child < 0) return run;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its end
    }
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  run = Screen(bytes);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const std::string& word) {
  return "'" + word + "'";
}

// The same with standard error in stderr.txt: its text.
std::string RunToFile(const std::string& folder, const std::vector<std::string>& args,
                      int& status) {
  std::string command = "cd " + Quoted(folder) + " && " + Quoted(PANOMIX_PROGRAM);
  for (const std::string& arg : args)
    command += " " + Quoted(arg);
  command += " >stdout.txt 2>stderr.txt";
  const int result = std::system(command.c_str());
  status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return ReadFileText(folder + "/stderr.txt");
}

// `text` as it compares across folders and runs: the folder as @DIR@, a batch's time as @.
std::string Comparable(const std::string& text, const std::string& folder) {
  return std::regex_replace(WithoutFolder(text, folder), std::regex(" failed in [0-9.]+ s\n"),
                            " failed in @ s\n");
}

const GoldenCase& Case(const std::string& name) {
  for (const GoldenCase& golden : GoldenCases()) {
    if (golden.name == name) return golden;
  }
  ADD_FAILURE() << "no golden case " << name;
  return GoldenCases().front();
}

// A folder with the panorama case's INI under two names, its pictures and its cube file.
void Prepare(const std::string& folder) {
  const GoldenCase& golden = Case("pano_default");
  ASSERT_TRUE(WriteGoldenCase(golden, folder));
  std::filesystem::copy_file(GoldenIniPath(golden, folder), folder + "/second.ini");
  int status = 0;
  RunToFile(folder, {"build", "-q", "second.ini"}, status);
  ASSERT_EQ(status, 0) << ReadFileText(folder + "/stderr.txt");
}

struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  const char* shown;  // how a text the progress line shows begins
  const char* log;    // the log the command writes, or null
};

TEST(TerminalProgressTest, LinesStayAsInAFileAndTheProgressLineGoesAtTheEnd) {
  const CommandCase cases[] = {
      {"build", {"build", "pano_default.ini"}, "[100%] Building Cube_1...", "panomix.log"},
      {"build -j 1",
       {"build", "-j", "1", "pano_default.ini"},
       "[100%] Building Cube_1...",
       "panomix.log"},
      {"photo build",
       {"build", "pano/p.tga", "-o", "photo.cub"},
       "[100%] Building Cube_1...",
       "panomix.log"},
      {"batch",
       {"build", "pano_default.ini", "second.ini"},
       "[100%] 2 of 2 INIs built",
       "panomix.log"},
      {"faces",
       {"faces", "pano/p.tga", "-o", "faces", "--format", "png"},
       "[100%] Writing the faces",
       nullptr},
      {"extract",
       {"extract", "second.cub", "-o", "pictures"},
       "[100%] Writing pictures/cube1_sheet.png",
       nullptr},
      {"extract --equirect",
       {"extract", "second.cub", "--equirect", "-o", "pictures"},
       "[  0%] Drawing cube 1 as one picture",
       nullptr},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir inFile, onTerminal;
    Prepare(inFile.Path());
    Prepare(onTerminal.Path());
    if (HasFatalFailure()) return;
    int status = 0;
    const std::string written = RunToFile(inFile.Path(), c.args, status);
    const TerminalRun run = RunOnTerminal(onTerminal.Path(), c.args);
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(Comparable(run.lines, onTerminal.Path()), Comparable(written, inFile.Path()));
    for (const char* file : {"stdout.txt", c.log}) {
      if (file == nullptr) continue;
      EXPECT_EQ(Comparable(ReadFileText(onTerminal / file), onTerminal.Path()),
                Comparable(ReadFileText(inFile / file), inFile.Path()))
          << file;
    }
    EXPECT_EQ(run.left, "");
    bool shown = false;
    for (const std::string& text : run.progress) {
      shown = shown || text.rfind(c.shown, 0) == 0;
      EXPECT_EQ(text.front(), '[') << text;
      EXPECT_NE(text.find("%] "), std::string::npos) << text;
    }
    EXPECT_TRUE(shown) << "no progress line with \"" << c.shown << "\" among "
                       << run.progress.size();
  }
}

TEST(TerminalProgressTest, QuietBuildsShowNone) {
  TempDir dir;
  Prepare(dir.Path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"build", "-q", "pano_default.ini"},
        std::vector<std::string>{"build", "-q", "pano_default.ini", "second.ini"}}) {
    const TerminalRun run = RunOnTerminal(dir.Path(), args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, "");
    EXPECT_TRUE(run.progress.empty()) << run.progress.front();
    EXPECT_EQ(run.left, "");
  }
}

}  // namespace
}  // namespace panomix::test
