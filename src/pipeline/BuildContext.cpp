/*
 * Sets up one build's state from an absolute specifier path, with one tiling scratch per worker,
 * then resolves relative paths from the specifier's folder and loads the specifier unless a model
 * was given.
 */
#include "pipeline/BuildContext.h"

#include "platform/FileSystem.h"

namespace panomix {

namespace {

std::string FolderOfAbsolute(const std::string& path) {
  const std::size_t cut = LastSeparator(path);
  // A specifier at the root, such as "/a.ini", has its separator at 0 and gets the folder "/".
  return cut == 0 ? std::string("/") : FolderOf(path);
}

}  // namespace

// tiling_ is sized from pool.Workers(), so pool must stay declared before tiling_.
BuildContext::BuildContext(const std::string& iniPath, StatusSink* status, int workers)
    : iniPath(iniPath),
      iniFolder(FolderOfAbsolute(iniPath)),
      progress(status),
      pool(workers),
      tiling_(std::make_unique<TilingScratch[]>(static_cast<std::size_t>(pool.Workers()))) {}

std::string BuildContext::Resolve(const std::string& path) const {
  return ResolvePathIn(iniFolder, path);
}

bool BuildContext::LoadIni() {
  if (modelGiven) return true;
  const bool loaded = ini.Load(iniPath);
  model = ReadIniModel(ini);
  return loaded;
}

}  // namespace panomix
