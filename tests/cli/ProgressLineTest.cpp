#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace panomix::cli {
namespace {

TEST(ProgressLineTest, TextSaysHowFarWhatHowLongAndHowLongStill) {
  struct Case {
    double fraction;
    const char* what;
    double elapsed, work;
    int columns;
    const char* text;
  };
  const Case cases[] = {
      {0, "Building Cube_1...", 0.04, 0.04, 80, "[  0%] Building Cube_1... 0.0 s"},
      {0.5, "Building Cube_1...", 3, 2, 80, "[ 50%] Building Cube_1... 3.0 s, about 2.0 s left"},
      // The estimate is of the work named, not of the whole command.
      {0.25, "3 of 12 INIs built", 100, 90, 80, "[ 25%] 3 of 12 INIs built 1:40, about 4:30 left"},
      {0.5, "x", 3725, 3725, 80, "[ 50%] x 1:02:05, about 1:02:05 left"},
      // Too little done to say how long the rest takes; nothing left at the end.
      {0.005, "x", 10, 10, 80, "[  0%] x 10.0 s"},
      {1, "x", 5, 5, 80, "[100%] x 5.0 s"},
      {1.5, "x", 5, 5, 80, "[100%] x 5.0 s"},
      {-1, "x", 5, 5, 80, "[  0%] x 5.0 s"},
      {0.999, "x", 5, 5, 80, "[ 99%] x 5.0 s, about 0.0 s left"},
      // Never wider than the terminal less one column, so that it never wraps.
      {0.5, "Building Cube_1...", 3, 2, 20, "[ 50%] Building Cub"},
      {0.5, "x", 3, 2, 0, "["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProgressText(c.fraction, c.what, c.elapsed, c.work, c.columns), c.text);
  }
}

// Not on a terminal, the line is never drawn and what goes above it is written as it is.
TEST(ProgressLineTest, AFileGetsOnlyTheLinesAbove) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    ProgressLine line(file, true);
    EXPECT_FALSE(line.Active());
    line.Begin("Building Cube_1...");
    line.Update(0.5);
    line.PrintAbove("Writing Cube_1...");
    line.Show("1 of 2 INIs built", 0.5);
    line.Printf("%s %d\n", "cube", 2);
  }
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  ASSERT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  EXPECT_EQ(text, "Writing Cube_1...\ncube 2\n");
}

}  // namespace
}  // namespace panomix::cli
