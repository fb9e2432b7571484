// Usage errors of every command: the one line that is wrong, then where the help is,
// exit status 2, and nothing on stdout. The faces and palette commands have their own
// tables beside their other tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

// What one run left behind: the exit status and everything written to stdout and stderr, compared
// whole so that any stray output fails a case.
struct Printed {
  int status = 0;
  std::string out;
  std::string err;
};

// Both streams are captured before RunProgram and read back after it. The words are those after
// the program name, starting with the command word.
Printed RunWords(const Arguments& words) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Printed printed;
  printed.status = RunProgram(words);
  printed.out = testing::internal::GetCapturedStdout();
  printed.err = testing::internal::GetCapturedStderr();
  return printed;
}

// Each case expects stderr to be exactly "WHO: LINE\ntry 'WHO --help'\n", e.g. {"demo", "a", "b"}
// must print "panomix demo: one folder at a time\ntry 'panomix demo --help'\n".
TEST(UsageErrorTest, EachIsOneLineAndWhereTheHelpIs) {
  struct Case {
    Arguments words;
    const char* who;  // the name before the line, and in the pointer to the help
    const char* line;
  };
  // The cases reach the edges of parsing: both ends of a range (-j 0 and 1025), trailing
  // characters ("4x"), numbers beyond 32 bits, an exponent, "inf", a comma decimal, options that
  // belong to builds from panoramas, and -j given twice in its separate and joined forms.
  const Case cases[] = {
      {{}, "panomix", "no command given"},
      {{"bogus"}, "panomix", "unknown command 'bogus'"},
      {{"--bogus"}, "panomix", "unknown option --bogus"},

      {{"build"}, "panomix build", "no INI file or panorama given"},
      {{"build", "-j0", "a.ini"},
       "panomix build",
       "bad value 0 for -j: give a number of workers from 1 to 1024"},
      {{"build", "-j", "1025", "a.ini"},
       "panomix build",
       "bad value 1025 for -j: give a number of workers from 1 to 1024"},
      {{"build", "-j", "4x", "a.ini"},
       "panomix build",
       "bad value 4x for -j: give a number of workers from 1 to 1024"},
      {{"build", "a.ini", "-j"}, "panomix build", "missing value or unknown option -j"},
      {{"build", "-j", "2", "-j3", "a.ini"}, "panomix build", "-j given twice"},
      {{"build", "--shard", "1/1", "a.ini"},
       "panomix build",
       "bad value 1/1 for --shard: give K/N with 0 <= K < N"},
      {{"build", "-q", "--colors", "9", "a.ini"},
       "panomix build",
       "--colors is for builds from panoramas; an INI file names its own output, format, "
       "colours, face sizes and yaw"},
      {{"build", "--output", "x.cub", "a.ini"},
       "panomix build",
       "--output is for builds from panoramas; an INI file names its own output, format, "
       "colours, face sizes and yaw"},

      {{"check"}, "panomix check", "no INI file or photo given"},
      {{"check", "--fast", "a.ini"}, "panomix check", "unknown option --fast"},

      {{"demo"}, "panomix demo", "no folder given"},
      {{"demo", "a", "b"}, "panomix demo", "one folder at a time"},
      {{"demo", "--forse", "a"}, "panomix demo", "unknown option --forse"},
      {{"demo", ""}, "panomix demo", "an empty folder name"},

      {{"inspect"}, "panomix inspect", "no cube file given"},
      {{"inspect", "a.cub", "b.cub"}, "panomix inspect", "one cube file at a time"},
      {{"inspect", "--frobnicate", "a.cub"}, "panomix inspect", "unknown option --frobnicate"},

      {{"extract", "a.cub"}, "panomix extract", "no output folder given (-o DIR)"},
      {{"extract", "-o", "d"}, "panomix extract", "no cube file given"},
      {{"extract", "a.cub", "-o", "d", "--format", "gif"},
       "panomix extract",
       "bad value gif for --format: use png or tga"},
      // Read as 2 once, by a parser that wrapped around.
      {{"extract", "a.cub", "-o", "d", "--equirect", "--width", "4294967298"},
       "panomix extract",
       "bad value 4294967298 for --width: give an even number of pixels from 2 to 32768"},
      {{"extract", "a.cub", "-o", "d", "--equirect", "--width", "301"},
       "panomix extract",
       "bad value 301 for --width: give an even number of pixels from 2 to 32768"},
      {{"extract", "a.cub", "-o", "d", "--width", "300"},
       "panomix extract",
       "--width goes with --equirect"},

      {{"render", "a.cub"}, "panomix render", "no output picture given (-o VIEW.png)"},
      {{"render", "a.cub", "-o", "v.png", "--cube", "1e3"},
       "panomix render",
       "bad value 1e3 for --cube: give a cube number from 1 up"},
      {{"render", "a.cub", "-o", "v.png", "--cube", "2147483648"},
       "panomix render",
       "bad value 2147483648 for --cube: give a cube number from 1 up"},
      {{"render", "a.cub", "-o", "v.png", "--threads", "0"},
       "panomix render",
       "bad value 0 for --threads: give a number of threads from 1 to 256"},
      {{"render", "a.cub", "-o", "v.png", "--yaw", "1e400"},
       "panomix render",
       "bad value 1e400 for --yaw: give degrees from -360 to 360"},
      {{"render", "a.cub", "-o", "v.png", "--yaw", "inf"},
       "panomix render",
       "bad value inf for --yaw: give degrees from -360 to 360"},
      {{"render", "a.cub", "-o", "v.png", "--pitch", "45,5"},
       "panomix render",
       "bad value 45,5 for --pitch: give degrees from -90 to 90"},
      {{"render", "a.cub", "-o", "v.png", "--size", "640x0"},
       "panomix render",
       "bad value 640x0 for --size: give WIDTHxHEIGHT, each from 1 to 32768 pixels"},

      {{"view", "a.cub", "--cube", "0"},
       "panomix view",
       "bad value 0 for --cube: give a cube number from 1 up"},
      {{"view", "a.cub", "--cube", "x"},
       "panomix view",
       "bad value x for --cube: give a cube number from 1 up"},
      {{"view", "a.cub", "--cube"}, "panomix view", "missing value or unknown option --cube"},
  };
  for (const Case& c : cases) {
    // Every case runs in one test, so the printed words name the failing case.
    SCOPED_TRACE(testing::PrintToString(c.words));
    const Printed printed = RunWords(c.words);
    EXPECT_EQ(printed.status, kExitUsage);
    EXPECT_EQ(printed.err, std::string(c.who) + ": " + c.line + "\ntry '" + c.who + " --help'\n");
    // A usage error writes nothing at all to stdout.
    EXPECT_EQ(printed.out, "");
  }
}

// Help is asked for wherever it stands among the words, before a later wrong one is
// reached; a wrong word before it is reported.
TEST(UsageErrorTest, HelpEndsTheReadingWhereItStands) {
  struct Case {
    Arguments words;
    int status;
    const char* out;  // the start of stdout
  };
  // The first and third cases hold the same two words in swapped order: with --help first the
  // reading stops there and exits OK, with --bogus first that word is reported instead. "-h build"
  // gives the program's help, not build's, since -h comes before the command word.
  const Case cases[] = {
      {{"render", "--help", "--bogus"}, kExitOk, "usage: panomix render FILE.cub -o VIEW.png"},
      {{"build", "-h"}, kExitOk, "usage: panomix build [-q] [-j N] [--shard K/N] INI...\n"},
      {{"render", "--bogus", "--help"}, kExitUsage, ""},
      {{"help"}, kExitOk, "usage: panomix COMMAND [ARGS]\n"},
      {{"-h", "build"}, kExitOk, "usage: panomix COMMAND [ARGS]\n"},
      {{"--version"}, kExitOk, "panomix "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const Printed printed = RunWords(c.words);
    EXPECT_EQ(printed.status, c.status) << printed.err;
    // rfind(prefix, 0) is 0 only when stdout starts with the prefix. An empty prefix matches any
    // output, so for the usage case only the status is checked here.
    EXPECT_EQ(printed.out.rfind(c.out, 0), 0u) << printed.out;
  }
}

// A form that names an option the table lacks, two options of one name or a range that
// takes nothing would give a help that lies; every command's table is sound.
TEST(UsageErrorTest, EveryTableIsSound) {
  // An empty string means the table is sound; any other text describes its problems and is shown
  // in the failure.
  EXPECT_EQ(TableProblems(ProgramSyntax()), "");
  for (const Command& command : AllCommands()) {
    const CommandSyntax syntax = command.syntax();
    // The trace names the command whose table failed.
    SCOPED_TRACE(syntax.command);
    EXPECT_EQ(TableProblems(syntax), "");
  }
}

// Each line of panomix --help fits a terminal of 80 columns.
TEST(UsageErrorTest, HelpFitsEightyColumns) {
  // The program-wide help and every command's help are gathered so one loop checks all their
  // lines.
  std::vector<std::string> texts = {ProgramHelp()};
  for (const Command& command : AllCommands())
    texts.push_back(HelpText(command.syntax()));
  for (const std::string& text : texts) {
    for (const std::string& line : test::SplitLines(text)) {
      // size() counts bytes, so a line with multi-byte characters is held to 80 bytes, tighter
      // than 80 columns.
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

}  // namespace
}  // namespace panomix::cli
