#include "pipeline/BuildContext.h"

#include "compress/CompressState.h"
#include "pixel/Dither.h"
#include "platform/FileSystem.h"

namespace panomix {

BuildContext::~BuildContext() {
  // The first worker is the build's own thread, whose dither rows the build steps give
  // back; the other workers' threads end with the pool, and give theirs back here.
  pool.RunOnEachWorker([this](int worker) {
    tiling_[worker].Release();
    ReleaseLzwDictionary();
    if (worker != 0) ReleaseDitherRows();
  });
}

namespace {

std::string FolderOfAbsolute(const std::string& path) {
  const std::size_t cut = LastSeparator(path);
  return cut == 0 ? std::string("/") : FolderOf(path);
}

}  // namespace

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
  if (iniText.empty()) return ini.Load(iniPath);
  ini.LoadText(iniText, iniPath);
  return true;
}

}  // namespace panomix
