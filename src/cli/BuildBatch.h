#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace panomix::cli {

// One share of a batch spread over `count` runs with no coordinator: the run `index`
// builds the INIs whose 0-based place in the list is `index` modulo `count`. The build
// command's table reads it as "K/N".
struct Shard {
  int index = 0;
  int count = 1;
};

// The INIs of `iniPaths` that `shard` builds, in their order.
std::vector<std::string> SelectShard(const std::vector<std::string>& iniPaths, Shard shard);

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
