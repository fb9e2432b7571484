#include "cli/BuildBatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/Commands.h"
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
      {"0/1", true, 0, 1},   {"3/4", true, 3, 4},   {"12/100", true, 12, 100},
      {"4/4", false, 0, 0},  {"0/0", false, 0, 0},  {"-1/4", false, 0, 0},
      {"1", false, 0, 0},    {"/4", false, 0, 0},   {"1/", false, 0, 0},
      {"a/4", false, 0, 0},  {"1/4x", false, 0, 0}, {"1/2/3", false, 0, 0},
      {" 1/4", false, 0, 0}, {"", false, 0, 0},     {"1/4294967297", false, 0, 0},
  };
  const CommandSpec spec = BuildCommandSpec();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Arguments words = {"--shard", c.text, "a.ini"};
    const ParseResult result = ParseArguments(spec, words);
    ASSERT_EQ(result.outcome == ParseOutcome::kRun, c.valid) << result.error;
    if (c.valid) {
      const OptionValue* shard = result.arguments.Find(FindOption(spec, "--shard")->id);
      ASSERT_NE(shard, nullptr);
      EXPECT_EQ(shard->integer, c.index);
      EXPECT_EQ(shard->second, c.count);
    } else {
      EXPECT_EQ(result.error,
                std::string("bad value ") + c.text + " for --shard: give K/N with 0 <= K < N");
    }
  }
}

TEST(BuildBatchTest, ShardSelectsPlacesCongruentToItsIndex) {
  const std::vector<std::string> list = {"a", "b", "c", "d", "e", "f", "g", "h"};
  struct Case {
    Shard shard;
    std::vector<std::string> selected;
  };
  const Case cases[] =
      {
          {{0, 1}, list},       {{0, 4}, {"a", "e"}},
          {{3, 4}, {"d", "h"}}, {{1, 3}, {"b", "e", "h"}},
          {{2, 3}, {"c", "f"}}, {{7, 8}, {"h"}},
          {{8, 10}, {}},  // more shards than INIs: some select nothing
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
