#include "cli/BuildBatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/PictureWrite.h"
#include "foundation/Options.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

// The build command's table reads the shard: K/N in decimal, 0 <= K < N, nothing else.
TEST(BuildBatchTest, ShardTextIsReadOrRefused) {
  struct Case {
    const char* text;
    bool valid;
    int index, count;
  };
  const Case cases[] = {
      {"0/1", true, 0, 1},
      {"3/4", true, 3, 4},
      {"12/100", true, 12, 100},
      {"4/4", false, 0, 0},
      {"0/0", false, 0, 0},
      {"-1/4", false, 0, 0},
      {"1", false, 0, 0},
      {"/4", false, 0, 0},
      {"1/", false, 0, 0},
      {"a/4", false, 0, 0},
      {"1/4x", false, 0, 0},
      {"1/2/3", false, 0, 0},
      {" 1/4", false, 0, 0},
      {"", false, 0, 0},
      {"1/4294967297", false, 0, 0},
      {"auto", true, kFromWord, kFromWord},
      {"auto/4", true, kFromWord, 4},
      {"auto/0", false, 0, 0},
      {"autox", false, 0, 0},
      {"auto/", false, 0, 0},
      {"AUTO", false, 0, 0},
  };
  const CommandSyntax syntax = BuildCommandSyntax();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Arguments words = {"--shard", c.text, "a.ini"};
    const ParseResult result = ParseArguments(syntax, words);
    ASSERT_EQ(result.outcome == ParseOutcome::kRun, c.valid) << result.error;
    if (c.valid) {
      const OptionValue* shard = result.arguments.Find(FindOption(syntax, "--shard")->id);
      ASSERT_NE(shard, nullptr);
      EXPECT_EQ(shard->integer, c.index);
      EXPECT_EQ(shard->second, c.count);
    } else {
      EXPECT_EQ(result.error,
                std::string("bad value ") + c.text + " for --shard: give K/N with 0 <= K < N");
    }
  }
}

// Folders, not INIs, are dealt out: INIs of one folder share its panomix.log, so they go to
// one run. (The folders need not exist: a folder is then known by its path.)
TEST(BuildBatchTest, ShardSelectsFoldersCongruentToItsIndex) {
  const std::vector<std::string> list = {"a/x.ini", "b/x.ini", "c/x.ini", "d/x.ini",
                                         "e/x.ini", "f/x.ini", "g/x.ini", "h/x.ini"};
  struct Case {
    Shard shard;
    std::vector<std::string> selected;
  };
  const Case cases[] = {
      {{0, 1}, list},
      {{0, 4}, {"a/x.ini", "e/x.ini"}},
      {{3, 4}, {"d/x.ini", "h/x.ini"}},
      {{1, 3}, {"b/x.ini", "e/x.ini", "h/x.ini"}},
      {{2, 3}, {"c/x.ini", "f/x.ini"}},
      {{7, 8}, {"h/x.ini"}},
      {{8, 10}, {}},  // more shards than folders: some select nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shard.index << "/" << c.shard.count);
    EXPECT_EQ(SelectShard(list, c.shard), c.selected);
  }
  // Together the shards build every INI exactly once.
  std::vector<std::string> all;
  for (int k = 0; k < 3; ++k) {
    for (const std::string& s : SelectShard(list, {k, 3}))
      all.push_back(s);
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, list);

  // The folder's place counts, its INIs stay together and in their order.
  const std::vector<std::string> mixed = {"p/1.ini", "q/1.ini", "p/2.ini", "r/1.ini", "q/2.ini"};
  EXPECT_EQ(SelectShard(mixed, {0, 2}),
            (std::vector<std::string>{"p/1.ini", "p/2.ini", "r/1.ini"}));
  EXPECT_EQ(SelectShard(mixed, {1, 2}), (std::vector<std::string>{"q/1.ini", "q/2.ini"}));
}

// --shard auto and auto/N: the share from the scheduler's own variables, or why not.
TEST(BuildBatchTest, AutoShardComesFromTheJobArraysVariables) {
  using Variables = std::vector<std::pair<const char*, const char*>>;
  struct Case {
    const char* name;
    Variables variables;
    std::int64_t count;  // N of auto/N, or kFromWord for auto
    int index, total;    // the shard, when found
    const char* why;     // the start of the reason, when not
  };
  const Case cases[] = {
      {"slurm",
       {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       kFromWord,
       2,
       4,
       ""},
      {"slurm from 1",
       {{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       kFromWord,
       3,
       4,
       ""},
      {"slurm, its count given",
       {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       4,
       0,
       4,
       ""},
      {"slurm, another count",
       {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       3,
       0,
       0,
       "--shard auto/3 names 3 tasks, but the job array has 4"},
      {"slurm without a count",
       {{"SLURM_ARRAY_TASK_ID", "0"}},
       kFromWord,
       0,
       0,
       "SLURM_ARRAY_TASK_ID is set but SLURM_ARRAY_TASK_COUNT is not"},
      {"slurm, no number",
       {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       kFromWord,
       0,
       0,
       "SLURM_ARRAY_TASK_ID is x, which is no task number"},
      {"kubernetes", {{"JOB_COMPLETION_INDEX", "5"}}, 8, 5, 8, ""},
      {"kubernetes without N",
       {{"JOB_COMPLETION_INDEX", "5"}},
       kFromWord,
       0,
       0,
       "JOB_COMPLETION_INDEX gives the task's place but not the number of tasks"},
      {"kubernetes past N",
       {{"JOB_COMPLETION_INDEX", "8"}},
       8,
       0,
       0,
       "the job array says this is task 8 of 8, which is no share of it"},
      {"nothing set", {}, kFromWord, 0, 0, "no job array's task number is set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EnvironmentLookup lookup = [&](const char* name) -> const char* {
      for (const auto& [variable, value] : c.variables) {
        if (std::string(variable) == name) return value;
      }
      return nullptr;
    };
    Shard shard;
    std::string why;
    const bool found = ShardFromEnvironment(c.count, lookup, shard, why);
    EXPECT_EQ(found, c.why[0] == '\0') << why;
    if (found) {
      EXPECT_EQ(shard.index, c.index);
      EXPECT_EQ(shard.count, c.total);
    } else {
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
  }
}

TEST(BuildBatchTest, InisOfOneFolderShareAGroupInTheirOrder) {
  const std::vector<std::string> list = {"/x/a.ini", "/y/b.ini", "/x/c.ini",
                                         "/z/d.ini", "/y/e.ini", "/x/f.ini"};
  const std::vector<std::vector<std::size_t>> expected = {{0, 2, 5}, {1, 4}, {3}};
  EXPECT_EQ(GroupByFolder(list), expected);
}

TEST(BuildBatchTest, AFolderIsOneGroupHoweverItsPathsNameIt) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "b").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "link").c_str()), 0);
  const std::string root = dir.Path();
  const std::vector<std::string> list = {
      root + "/a/1.ini",      root + "/./a/2.ini",  root + "/b/3.ini",    root + "//a//4.ini",
      root + "/b/../a/5.ini", root + "/link/6.ini", root + "/gone/7.ini", root + "/gone/8.ini",
  };
  const std::vector<std::vector<std::size_t>> expected = {{0, 1, 3, 4, 5}, {2}, {6, 7}};
  EXPECT_EQ(GroupByFolder(list), expected);
}

// The INIs of one folder in one batch keep every build's lines in its one panomix.log, in
// the order given: the first build that opens the log starts it anew, as a build alone
// does (one that cannot read its INI opens none), and the later ones add to it.
TEST(BuildBatchTest, BuildsOfOneFolderAddToItsLogInTurn) {
  test::TempDir dir;
  std::string why;
  const std::vector<std::uint8_t> rgb(64 * 32 * 3, 80);
  ASSERT_TRUE(WritePngRgb(dir / "p.png", rgb.data(), 64, 32, why)) << why;
  const std::string ini =
      "[General]\nTotalCubes=1\n[Palette_1]\nNumberOfColors=16\nTotalFileSets=1\n"
      "FileSet_1=p.png\n[Cube_1]\nPanorama=p.png\nFormat=CompressedLZWPal8\nFaceSize=512\n";
  test::WriteFile(dir / "a.ini", ini);
  test::WriteFile(dir / "b.ini", ini);
  const auto build = [](const Arguments& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunBuildCommand(args);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return status;
  };
  const auto log = [&dir] { return test::ReadFileText(dir / "panomix.log"); };
  ASSERT_EQ(build({dir / "a.ini"}), kExitOk);
  const std::string aloneA = log();
  ASSERT_EQ(build({dir / "b.ini"}), kExitOk);
  const std::string aloneB = log();
  ASSERT_NE(aloneA, aloneB);  // each names its own INI

  test::WriteFile(dir / "panomix.log", "a line of an older run\n");
  EXPECT_EQ(build({"-j", "1", dir / "absent.ini", dir / "a.ini", dir / "b.ini"}), kExitFailed);
  EXPECT_EQ(log(), aloneA + aloneB);
  // A build alone starts the log anew.
  ASSERT_EQ(build({dir / "b.ini"}), kExitOk);
  EXPECT_EQ(log(), aloneB);
}

TEST(BuildBatchTest, WorkersAreSplitBetweenBuildsAndTheirTiles) {
  struct Case {
    int workers;
    std::size_t groups;
    int builds, perBuild;
  };
  const Case cases[] = {
      {1, 8, 1, 1}, {2, 8, 2, 1}, {2, 1, 1, 2}, {4, 2, 2, 2}, {8, 3, 3, 2}, {4, 0, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, " << c.groups << " groups");
    const WorkerSplit split = SplitWorkers(c.workers, c.groups);
    EXPECT_EQ(split.builds, c.builds);
    EXPECT_EQ(split.workersPerBuild, c.perBuild);
  }
}

}  // namespace
}  // namespace panomix::cli
