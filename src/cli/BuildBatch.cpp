/*
 * Decides which INIs a run builds and how its workers are shared. GroupByFolder keys each INI by
 * the device and inode of its folder, so every spelling of one folder lands in one group.
 * SelectShard deals those groups to runs by their place modulo the shard count, and
 * ShardFromEnvironment fills a Shard from Slurm's or Kubernetes' task variables. SplitWorkers
 * divides the worker count between builds that run at once and the workers inside each.
 */
#include "cli/BuildBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>

#include "foundation/Numbers.h"
#include "foundation/Options.h"
#include "platform/FileSystem.h"

namespace panomix::cli {
namespace {

// What stands for a folder when INIs are grouped: the folder itself, whatever path names
// it ("a", "./a", "a//", a link to it), so that no two builds write one panomix.log at
// once. A folder that cannot be found is known by its path; its builds fail anyway.
std::string FolderIdentity(const std::string& iniPath) {
  const std::string absolute = MakeAbsolute(iniPath);
  const std::string folder =
      LastSeparator(absolute) == std::string::npos ? std::string() : FolderOf(absolute);
  struct stat status {};
  if (::stat(folder.empty() ? "/" : folder.c_str(), &status) == 0) {
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  // The "path " prefix can never equal the digits-and-colon form above, so a folder that stat
  // cannot find never merges with one it can.
  return "path " + folder;
}

}  // namespace

// shard.count must be at least 1, since a group's place is taken modulo it. Example: five groups
// with shard 1/2 choose groups 1 and 3, and the second loop returns their INIs in the order of
// iniPaths, not group by group.
std::vector<std::string> SelectShard(const std::vector<std::string>& iniPaths, Shard shard) {
  const std::vector<std::vector<std::size_t>> groups = GroupByFolder(iniPaths);
  std::vector<bool> chosen(iniPaths.size(), false);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g % static_cast<std::size_t>(shard.count) != static_cast<std::size_t>(shard.index))
      continue;
    for (const std::size_t i : groups[g])
      chosen[i] = true;
  }
  std::vector<std::string> selected;
  for (std::size_t i = 0; i < iniPaths.size(); ++i) {
    if (chosen[i]) selected.push_back(iniPaths[i]);
  }
  return selected;
}

namespace {

constexpr const char* kAutoAdvice =
    "--shard auto takes the task's place from its job array: Slurm's SLURM_ARRAY_TASK_ID with "
    "SLURM_ARRAY_TASK_COUNT (submit with sbatch --array), or a Kubernetes indexed job's "
    "JOB_COMPLETION_INDEX with --shard auto/N, N its completions";

// A variable that holds a whole number from 0 up; false when it is missing or is none.
bool ReadCount(const EnvironmentLookup& lookup, const char* name, std::int64_t& value,
               std::string& why) {
  const char* text = lookup(name);
  if (text == nullptr || text[0] == '\0') return false;
  // A value that is not a whole number from 0 to INT_MAX still returns true, with the reason in
  // why, so callers must test why as well as the result.
  if (ParseInteger(text, 0, std::numeric_limits<int>::max(), value) != NumberRefusal::kNone) {
    why = std::string(name) + " is " + text + ", which is no task number; " + kAutoAdvice;
  }
  return true;
}

bool SlurmShard(const EnvironmentLookup& lookup, std::int64_t count, Shard& shard,
                std::string& why) {
  std::int64_t id = 0, first = 0, tasks = 0;
  // No task ID means no Slurm array: the result is true with shard left as the caller set it, so
  // its count of 0 sends the caller on to Kubernetes. A malformed ID returns false.
  if (!ReadCount(lookup, "SLURM_ARRAY_TASK_ID", id, why) || !why.empty()) return why.empty();
  if (!ReadCount(lookup, "SLURM_ARRAY_TASK_COUNT", tasks, why)) {
    why =
        std::string("SLURM_ARRAY_TASK_ID is set but SLURM_ARRAY_TASK_COUNT is not; ") + kAutoAdvice;
  }
  if (why.empty()) ReadCount(lookup, "SLURM_ARRAY_TASK_MIN", first, why);
  if (!why.empty()) return false;
  if (count != kFromWord && count != tasks) {
    why = "--shard auto/" + std::to_string(count) + " names " + std::to_string(count) +
          " tasks, but the job array has " + std::to_string(tasks) +
          " (SLURM_ARRAY_TASK_COUNT); give --shard auto";
    return false;
  }
  // Example: ID 5, MIN 3 and COUNT 4 give shard 2 of 4. An ID below MIN gives a negative index,
  // which ShardFromEnvironment refuses.
  shard = {static_cast<int>(id - first), static_cast<int>(tasks)};
  return true;
}

}  // namespace

bool ShardFromEnvironment(std::int64_t count, const EnvironmentLookup& lookup, Shard& shard,
                          std::string& why) {
  why.clear();
  shard = {-1, 0};
  if (!SlurmShard(lookup, count, shard, why)) return false;
  if (shard.count == 0) {
    std::int64_t index = 0;
    if (!ReadCount(lookup, "JOB_COMPLETION_INDEX", index, why)) {
      why = std::string("no job array's task number is set; ") + kAutoAdvice;
    } else if (why.empty() && count == kFromWord) {
      why =
          "JOB_COMPLETION_INDEX gives the task's place but not the number of tasks: give "
          "--shard auto/N, N the job's completions";
    }
    if (!why.empty()) return false;
    shard = {static_cast<int>(index), static_cast<int>(count)};
  }
  // Catches what the readers let through, such as a Slurm ID below its MIN, or
  // JOB_COMPLETION_INDEX 4 with --shard auto/4.
  if (shard.count < 1 || shard.index < 0 || shard.index >= shard.count) {
    why = "the job array says this is task " + std::to_string(shard.index) + " of " +
          std::to_string(shard.count) + ", which is no share of it; " + kAutoAdvice;
    return false;
  }
  return true;
}

std::vector<std::vector<std::size_t>> GroupByFolder(const std::vector<std::string>& iniPaths) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> groupOfFolder;
  for (std::size_t i = 0; i < iniPaths.size(); ++i) {
    // emplace inserts only for a folder not seen before, giving it the next group's index. A
    // repeated folder gets back its existing index.
    const auto [place, added] = groupOfFolder.emplace(FolderIdentity(iniPaths[i]), groups.size());
    if (added) groups.emplace_back();
    groups[place->second].push_back(i);
  }
  return groups;
}

WorkerSplit SplitWorkers(int workers, std::size_t groups) {
  WorkerSplit split;
  // The number of builds at once is capped by both the workers and the groups, and each build gets
  // an equal share rounded down. For example, 10 workers over 3 groups give 3 builds of 3 workers,
  // and 2 workers over 5 groups give 2 builds of 1. No groups still give one build.
  const int total = std::max(workers, 1);
  split.builds = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(total), std::max<std::size_t>(groups, 1)));
  split.workersPerBuild = std::max(total / split.builds, 1);
  return split;
}

}  // namespace panomix::cli
