#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace panomix::cli {

// One share of a batch spread over `count` runs with no coordinator: the run `index`
// builds the INIs of the folders whose 0-based place among the folders (in the order of
// their first INI) is `index` modulo `count`, so that the INIs of one folder, which share
// its panomix.log, are built by one run. The build command's table reads it as "K/N".
struct Shard {
  int index = 0;
  int count = 1;
};

// The INIs of `iniPaths` that `shard` builds, in their order.
std::vector<std::string> SelectShard(const std::vector<std::string>& iniPaths, Shard shard);

// How a variable of the environment is looked up (std::getenv; tests hand in their own).
using EnvironmentLookup = std::function<const char*(const char*)>;

// The shard of this task of a job array, from the scheduler's own variables: Slurm's
// SLURM_ARRAY_TASK_ID (less SLURM_ARRAY_TASK_MIN, when set) of SLURM_ARRAY_TASK_COUNT, or
// a Kubernetes indexed job's JOB_COMPLETION_INDEX of `count`. `count` is kFromWord when
// not given ("--shard auto"), else N of "--shard auto/N", which Slurm's count must match.
// False, with what is missing and what to do in `why`.
bool ShardFromEnvironment(std::int64_t count, const EnvironmentLookup& lookup, Shard& shard,
                          std::string& why);

// The INIs grouped by folder, each group in the order given and the groups in the order
// of their first INI: INIs of one folder share its panomix.log, so a group's builds run
// one after another, while groups may run at once. A folder is one group however its
// INIs' paths name it. Values are indexes into `iniPaths`.
std::vector<std::vector<std::size_t>> GroupByFolder(const std::vector<std::string>& iniPaths);

// How `workers` workers are split: how many builds run at once for `groups` groups, and
// how many workers each of them gets.
struct WorkerSplit {
  int builds = 1;
  int workersPerBuild = 1;
};
WorkerSplit SplitWorkers(int workers, std::size_t groups);

}  // namespace panomix::cli
