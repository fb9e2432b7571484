/*
 * Tests how the usable CPU count is derived. It is built from the thread's affinity mask and any
 * cgroup CPU quota, for both the version-two cpu.max text and the version-one CFS quota and period
 * pair. The parsers turn text into an optional quota. CpusWithin combines that quota with a CPU
 * count. CgroupCpuQuota walks a scratch cgroup tree described by membership text. A final test
 * pins a thread to one CPU and expects UsableCpuCount to follow the mask.
 */
#include "platform/CpuCount.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::TempDir;

TEST(CpuCountTest, CpuMaxTextGivesItsQuota) {
  struct Case {
    const char* text;
    std::optional<double> quota;
  };
  // The quota is the first number divided by the second, so "150000 100000" gives 1.5. "max", a
  // missing period, a non-positive quota, a zero period or trailing junk all give no quota.
  const std::vector<Case> cases = {
      {"max 100000\n", std::nullopt}, {"400000 100000\n", 4.0},     {"150000 100000", 1.5},
      {"50000 100000\n", 0.5},        {"", std::nullopt},           {"100000", std::nullopt},
      {"-1 100000", std::nullopt},    {"0 100000", std::nullopt},   {"abc 100000", std::nullopt},
      {"100000 0", std::nullopt},     {"100000 10x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CpuQuotaFromCpuMax(c.text), c.quota);
  }
}

TEST(CpuCountTest, CfsFilesGiveTheirQuota) {
  struct Case {
    const char* quota;
    const char* period;
    std::optional<double> cpus;
  };
  // A quota of -1 means no limit. Only plain integers parse, so "2e5" is refused.
  const std::vector<Case> cases = {
      {"-1\n", "100000\n", std::nullopt}, {"200000\n", "100000\n", 2.0},
      {"25000", "100000", 0.25},          {"200000", "0", std::nullopt},
      {"", "100000", std::nullopt},       {"2e5", "100000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quota) + " / " + c.period);
    EXPECT_EQ(CpuQuotaFromCfs(c.quota, c.period), c.cpus);
  }
}

TEST(CpuCountTest, APartOfACpuCountsAsOneAndTheMaskBoundsTheQuota) {
  struct Case {
    int cpus;
    std::optional<double> quota;
    int expected;
  };
  // A quota is rounded up to whole CPUs, so 1.5 gives 2 and 0.25 gives 1. The result is then
  // capped by the CPU count (8.0 with 4 CPUs gives 4), and it is never below 1, even with a count
  // of 0.
  const std::vector<Case> cases = {
      {15, std::nullopt, 15}, {15, 4.0, 4}, {15, 1.5, 2}, {15, 0.25, 1}, {4, 8.0, 4},
      {0, std::nullopt, 1},   {3, 3.0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpus);
    EXPECT_EQ(CpusWithin(c.cpus, c.quota), c.expected);
  }
}

// A cgroup mount in a scratch folder: each file given is written under the root.
class CgroupTreeTest : public ::testing::Test {
 protected:
  void Write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(root.Path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // `self` is membership text with one hierarchy:controllers:path line each, resolved under the
  // scratch root.
  std::optional<double> Quota(const std::string& self) { return CgroupCpuQuota(root.Path(), self); }

  TempDir root;
};

TEST_F(CgroupTreeTest, TheTightestGroupOnThePathUpDecides) {
  // On the way up from task the quotas are unlimited, 6, 2 and unlimited; the smallest, 2, is
  // taken.
  Write("cpu.max", "max 100000\n");
  Write("job/cpu.max", "200000 100000\n");
  Write("job/step/cpu.max", "600000 100000\n");
  Write("job/step/task/cpu.max", "max 100000\n");
  EXPECT_EQ(Quota("0::/job/step/task\n"), 2.0);
  EXPECT_EQ(Quota("0::/job/step\n"), 2.0);
  EXPECT_EQ(Quota("0::/\n"), std::nullopt);
  // A group below the mount that is not there (a container sees its own group as the
  // root) leaves the folders that are.
  EXPECT_EQ(Quota("0::/job/gone\n"), 2.0);
}

TEST_F(CgroupTreeTest, VersionOneReadsTheCpuControllersFolder) {
  Write("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  Write("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  Write("cpu,cpuacct/slurm/cpu.cfs_quota_us", "300000\n");
  Write("cpu,cpuacct/slurm/cpu.cfs_period_us", "100000\n");
  Write("cpuset/slurm/cpu.cfs_quota_us", "100000\n");  // no cpu controller: not read
  Write("cpuset/slurm/cpu.cfs_period_us", "100000\n");
  // Only the line naming the cpu controller is followed. The cpuset folder's tighter 1.0 is
  // ignored, and its root's -1 alone gives no quota.
  const std::string self = "12:memory:/slurm\n5:cpuset:/slurm\n3:cpu,cpuacct:/slurm\n";
  EXPECT_EQ(Quota(self), 3.0);
  EXPECT_EQ(Quota("3:cpu,cpuacct:/\n"), std::nullopt);
}

TEST_F(CgroupTreeTest, BothVersionsAtOnceGiveTheTighter) {
  Write("cpu/cpu.cfs_quota_us", "400000\n");
  Write("cpu/cpu.cfs_period_us", "100000\n");
  Write("unified/cpu.max", "max 100000\n");
  Write("cpu.max", "150000 100000\n");
  // The version-one folder allows 4.0 and the version-two root allows 1.5, so 1.5 is taken.
  EXPECT_EQ(Quota("1:cpu:/\n0::/\n"), 1.5);
}

TEST_F(CgroupTreeTest, NoFilesOrNoGroupsGiveNoQuota) {
  EXPECT_EQ(Quota(""), std::nullopt);
  EXPECT_EQ(Quota("0::/a/b\n"), std::nullopt);
  EXPECT_EQ(Quota("not a cgroup line\n"), std::nullopt);
  // A line of 200 digits with no period parses to nothing.
  Write("cpu.max", std::string(200, '1'));  // not a control file's line
  EXPECT_EQ(Quota("0::/\n"), std::nullopt);
}

// A thread pinned to one CPU may use one, whatever the machine has.
TEST(CpuCountTest, FollowsTheAffinityMaskOfTheThread) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // Finds the lowest CPU the test thread may use, so that pinning to it cannot fail for lack of
  // permission on that CPU.
  int first = 0;
  while (!CPU_ISSET(first, &allowed))
    ++first;
  int pinned = 0;
  // The pinning happens on a fresh thread so that the test thread's mask, read again below, stays
  // unchanged. `pinned` stays 0 if setting the mask fails.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = UsableCpuCount();
  }).join();
  EXPECT_EQ(pinned, 1);
  EXPECT_GE(UsableCpuCount(), 1);
  EXPECT_LE(UsableCpuCount(), CPU_COUNT(&allowed));
}

}  // namespace
}  // namespace panomix
