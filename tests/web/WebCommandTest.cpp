// panomix web, run as the program itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cubefile/CubeFileTestSupport.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

// Runs the program built as PANOMIX_PROGRAM inside dir with the given arguments; the result
// carries the exit status and what went to stdout and stderr, as status, out and err.
test::ProgramRun RunProgram(const test::TempDir& dir, const std::vector<std::string>& args) {
  return test::RunProgramIn(dir, PANOMIX_PROGRAM, args);
}

std::size_t Count(const std::string& text, const std::string& what) {
  // Each search starts one character past the last match, so overlapping matches count too: "aa"
  // in "aaaa" counts 3.
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The cube numbers of the page's scenes, in their order.
std::vector<int> SceneNumbers(const std::string& page) {
  std::vector<int> numbers;
  const std::string key = "{\"number\":";
  // Each key is followed by the cube's number, and std::stoi reads only the leading digits,
  // stopping at the comma or brace after them; {"number":12,... gives 12.
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1))
    numbers.push_back(std::stoi(page.substr(at + key.size())));
  return numbers;
}

class WebCommandTest : public testing::Test {
 protected:
  // Members are built in declaration order, so dir_ exists before file_ and page_ are made from
  // it; each test then starts with the same two-cube file on disk.
  void SetUp() override { test::WriteFile(file_, bytes_); }

  test::TempDir dir_;
  const std::string file_ = dir_ / "two.cub";
  const std::string page_ = dir_ / "tour.html";
  // Kept so that every refusing case can check afterwards that the cube file's bytes were left
  // unchanged.
  const std::vector<std::uint8_t> bytes_ = test::TwoCubeFile();
};

// Every stored tile is a picture in the page; tile 15 of cube 2, which the file does not
// hold, has none (the viewer draws the checkerboard).
TEST_F(WebCommandTest, WritesOnePageWithEveryCubeAndEveryStoredTile) {
  const test::ProgramRun run = RunProgram(dir_, {"web", file_, "-o", page_});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wrote " + page_ + ": 2 cubes, 186 tiles\n");
  EXPECT_EQ(run.err, "");
  const std::string page = test::ReadFileText(page_);
  // One embedded data-URL picture per stored tile, matching the 186 that stdout reports; each
  // ",{}" is an empty tile entry, a place with no stored tile.
  EXPECT_EQ(Count(page, "\"src\":\"data:image/"), 186u);
  EXPECT_EQ(Count(page, ",{}"), 6u);
  EXPECT_EQ(SceneNumbers(page), (std::vector<int>{1, 2}));
  // An empty problems list marks a file that read without damage, and the page's title is the cube
  // file's name.
  EXPECT_NE(page.find("\"problems\":[]"), std::string::npos);
  EXPECT_NE(page.find("<title>two.cub</title>"), std::string::npos);
}

TEST_F(WebCommandTest, CubeOptionsChooseTheScenesAndTheirOrder) {
  struct Case {
    std::vector<std::string> cubes;
    std::vector<int> scenes;
  };
  // The third case shows that a repeated --cube keeps only its first place: 2, 1, 2 gives scenes 2
  // and 1.
  const Case cases[] = {{{"--cube", "2"}, {2}},
                        {{"--cube", "2", "--cube", "1"}, {2, 1}},
                        {{"--cube", "2", "--cube", "1", "--cube", "2"}, {2, 1}}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"web", file_, "-o", page_};
    args.insert(args.end(), c.cubes.begin(), c.cubes.end());
    const test::ProgramRun run = RunProgram(dir_, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SceneNumbers(test::ReadFileText(page_)), c.scenes);
  }
}

TEST_F(WebCommandTest, AHyphenWritesThePageToStandardOutput) {
  // The cube-1 page is first written to a file as the reference, so stdout from "-o -" must match
  // it byte for byte.
  ASSERT_EQ(RunProgram(dir_, {"web", file_, "-o", page_, "--cube", "1"}).status, 0);
  const test::ProgramRun run = RunProgram(dir_, {"web", file_, "-o", "-", "--cube", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, test::ReadFileText(page_));
}

// Each refusal says why, and leaves what -o names as it was.
TEST_F(WebCommandTest, RefusesWhatItCannotWriteAndLeavesTheOutputAlone) {
  const std::string folder = dir_ / "folder";
  std::filesystem::create_directory(folder);
  const std::string text = dir_ / "notes.txt";
  test::WriteFile(text, "not a cube file at all, but long enough");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // As these cases pair them, a wrong command line or a wrong -o target exits with 2, and a file
  // that cannot be read or written exits with 1; the missing file's message ends with the system's
  // error text.
  const Case cases[] = {
      {{"web", file_, "-o", file_}, 2, "is the cube file itself"},
      {{"web", file_, "-o", folder}, 2, "is a folder; name the page's file with -o"},
      {{"web", file_, "-o", dir_ / "missing/tour.html"}, 1, "cannot write"},
      {{"web", file_, "-o", page_, "--cube", "9"},
       1,
       "the file has no readable cube 9 (its cube table lists 2)"},
      {{"web", text, "-o", page_}, 1, "is not a cube file"},
      {{"web", dir_ / "absent.cub", "-o", page_},
       1,
       "cannot open " + (dir_ / "absent.cub") + ": No such file or directory\n"},
      {{"web", file_, "-o", page_, "--quality", "0"}, 2, "bad value 0 for --quality"},
      {{"web", file_}, 2, "no output page given"},
  };
  for (const Case& c : cases) {
    // page_ is reset to "old" before each case, so any refusal that wrote to the page, even in
    // part, shows up as changed text.
    test::WriteFile(page_, "old");
    const test::ProgramRun run = RunProgram(dir_, c.args);
    EXPECT_EQ(run.status, c.status) << c.says << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileText(page_), "old") << c.says;
    EXPECT_EQ(test::ReadFileBytes(file_), bytes_) << c.says;
  }
  // The folder case must not have put anything inside the folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A file cut short in its second cube: the page shows the first cube whole and what is
// left of the second, and lists the problems, which stderr says as well.
TEST_F(WebCommandTest, ADamagedFileGivesAPageOfWhatCanBeReadWithItsProblems) {
  std::vector<std::uint8_t> cut = bytes_;
  // Dropping the last 20000 bytes cuts the file inside its second cube; the run still writes a
  // page but exits with 1.
  cut.resize(bytes_.size() - 20000);
  const std::string damaged = dir_ / "damaged.cub";
  test::WriteFile(damaged, cut);
  const test::ProgramRun run = RunProgram(dir_, {"web", damaged, "-o", page_});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("not a valid cube file; the page shows what could be read"),
            std::string::npos)
      << run.err;
  // The first stderr line is the first problem, which must name cube 2, where the damage lies.
  const std::string first = test::SplitLines(run.err).front();
  EXPECT_NE(first.find("cube 2"), std::string::npos) << first;
  const std::string page = test::ReadFileText(page_);
  EXPECT_EQ(SceneNumbers(page), (std::vector<int>{1, 2}));
  EXPECT_EQ(page.find("\"problems\":[]"), std::string::npos);
  // The problem as stderr said it, in the page's JSON.
  std::string quoted;
  // Copies the first stderr line up to the first character that HTML or JSON escaping could
  // change, so that prefix can be searched for literally at the start of the page's problems
  // array.
  for (const char c : first) {
    if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\\') break;
    quoted += c;
  }
  EXPECT_NE(page.find("\"problems\":[\"" + quoted), std::string::npos) << first;
  // Some of cube 2's tiles are lost, so fewer than the undamaged file's 186 pictures, but not
  // fewer than 96.
  EXPECT_LT(Count(page, "\"src\":\"data:image/"), 186u);
  EXPECT_GE(Count(page, "\"src\":\"data:image/"), 96u);
}

// The tile folder: the page, the script and the description beside it, and per face one
// averaged tile of 256 pixels (its faces are only 248 across) before the stored tiles; every
// picture the description names is there, and no other.
TEST_F(WebCommandTest, WritesATileFolderThatTheDescriptionNamesWhole) {
  const std::string folder = dir_ / "tiles";
  // With --tiles, -o names a folder instead of a page.
  const test::ProgramRun run = RunProgram(dir_, {"web", file_, "--tiles", "-o", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  // 198 is the 186 stored tiles plus one averaged tile per face: 2 cubes × 6 faces gives 12 more.
  EXPECT_EQ(run.out, "wrote " + folder + ": 2 cubes, 198 tiles\n");
  const std::string json = test::ReadFileText(folder + "/tour.json");
  EXPECT_EQ(SceneNumbers(json), (std::vector<int>{1, 2}));
  // Each of the 12 faces opens with a one-tile grid whose side is 258 with a border of 1, that is,
  // 256 pixels plus one on each side; a grid of 4 follows it.
  EXPECT_EQ(Count(json, "{\"levels\":[{\"grid\":1,\"tiles\":[{\"side\":258,\"border\":1,"), 12u);
  EXPECT_EQ(Count(json, "]},{\"grid\":4,\"tiles\":["), 12u);
  EXPECT_EQ(Count(json, ",{}"), 6u);
  std::size_t named = 0;
  const std::string key = "\"src\":\"";
  // Each src is a file name relative to the folder, and the file it names must exist there.
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    const std::size_t begin = at + key.size();
    const std::string name = json.substr(begin, json.find('"', begin) - begin);
    EXPECT_TRUE(test::FileExists(folder + "/" + name)) << name;
    ++named;
  }
  EXPECT_EQ(named, 198u);
  std::size_t pictures = 0;
  // Only regular files below the top level are counted, so index.html, viewer.js and tour.json are
  // left out; equality with 198 means no picture is missing or left over.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    pictures += entry.is_regular_file() && entry.path().parent_path() != folder;
  }
  EXPECT_EQ(pictures, 198u);
  // The script is copied unchanged from the viewer.js in the source tree.
  EXPECT_EQ(test::ReadFileText(folder + "/viewer.js"),
            test::ReadFileText(test::TestDataPath("../../web/viewer.js")));
  const std::string index = test::ReadFileText(folder + "/index.html");
  EXPECT_NE(index.find("<script src=\"viewer.js\"></script>"), std::string::npos);
  // Written again, the folder is the same.
  ASSERT_EQ(RunProgram(dir_, {"web", file_, "--tiles", "-o", folder}).status, 0);
  EXPECT_EQ(test::ReadFileText(folder + "/tour.json"), json);
}

TEST_F(WebCommandTest, RefusesATileFolderItCannotWrite) {
  const std::string text = dir_ / "file.txt";
  test::WriteFile(text, "a file, not a folder");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // A regular file given where the folder should go is a write failure (status 1), not a usage
  // error.
  const Case cases[] = {
      {{"web", file_, "--tiles", "-o", "-"}, 2, "a tile folder cannot go to standard output"},
      {{"web", file_, "--tiles", "-o", file_}, 2, "is the cube file itself"},
      {{"web", file_, "--tiles", "-o", text}, 1, "cannot write " + text},
      {{"web", file_, "--tiles", "-o", dir_ / "missing/tiles"}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    const test::ProgramRun run = RunProgram(dir_, c.args);
    EXPECT_EQ(run.status, c.status) << c.says << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // The regular file named as the folder must still hold its text.
  EXPECT_EQ(test::ReadFileText(text), "a file, not a folder");
  EXPECT_EQ(test::ReadFileBytes(file_), bytes_);
}

}  // namespace
}  // namespace panomix
