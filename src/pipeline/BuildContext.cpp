#include "pipeline/BuildContext.h"

#include "compress/CompressState.h"
#include "platform/FileSystem.h"

namespace panomix {

BuildContext::~BuildContext() {
  tiling.Release();
  ReleaseLzwDictionary();
}

namespace {

std::string FolderOfAbsolute(const std::string& path) {
  const std::size_t cut = LastSeparator(path);
  return cut == 0 ? std::string("/") : FolderOf(path);
}

}  // namespace

BuildContext::BuildContext(const std::string& iniPath, StatusSink* status)
    : iniPath(iniPath), iniFolder(FolderOfAbsolute(iniPath)), progress(status) {}

std::string BuildContext::Resolve(const std::string& path) const {
  return ResolvePathIn(iniFolder, path);
}

}  // namespace panomix
