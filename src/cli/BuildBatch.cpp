#include "cli/BuildBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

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
  return "path " + folder;
}

}  // namespace

std::vector<std::string> SelectShard(const std::vector<std::string>& iniPaths, Shard shard) {
  std::vector<std::string> selected;
  for (std::size_t i = 0; i < iniPaths.size(); ++i) {
    if (i % static_cast<std::size_t>(shard.count) == static_cast<std::size_t>(shard.index)) {
      selected.push_back(iniPaths[i]);
    }
  }
  return selected;
}

std::vector<std::vector<std::size_t>> GroupByFolder(const std::vector<std::string>& iniPaths) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> groupOfFolder;
  for (std::size_t i = 0; i < iniPaths.size(); ++i) {
    const auto [place, added] = groupOfFolder.emplace(FolderIdentity(iniPaths[i]), groups.size());
    if (added) groups.emplace_back();
    groups[place->second].push_back(i);
  }
  return groups;
}

WorkerSplit SplitWorkers(int workers, std::size_t groups) {
  WorkerSplit split;
  const int total = std::max(workers, 1);
  split.builds = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(total), std::max<std::size_t>(groups, 1)));
  split.workersPerBuild = std::max(total / split.builds, 1);
  return split;
}

}  // namespace panomix::cli
