/*
 * Runs one dialog build on the worker thread from the record it is handed. A photo path with no
 * test steps becomes a single-panorama build whose cube file lies beside it; any other path goes
 * to the ini-driven BuildDriver.
 */
#include "app/BuildLaunch.h"

#include "pipeline/BuildDriver.h"
#include "pipeline/PanoramaIni.h"
#include "platform/FileSystem.h"

namespace panomix {

std::atomic<int> BuildInProgress{0};

BuildLaunchRecord& GlobalLaunchRecord() {
  static BuildLaunchRecord record;
  return record;
}

bool BuildThreadProc(BuildLaunchRecord* record) {
  BuildSteps& steps = record->steps != nullptr ? *record->steps : DefaultBuildSteps();
  // A photo dropped on the dialog is built as `panomix build PHOTO` builds it.
  const bool panorama = record->steps == nullptr && IsImageFile(record->path);
  // Only the panorama build uses the absolute path; BuildDriver gets `record->path` as given.
  const std::string path = MakeAbsolute(record->path);
  const bool built = panorama ? BuildFromPanoramas({path}, PanoramaDefaults(),
                                                   CubeFilePathFor(path), record->statusWindow)
                              : BuildDriver(record->path, record->statusWindow, steps);
  // Cleared before `finished` runs, so the callback already sees no build in progress.
  BuildInProgress = 0;
  if (record->finished) record->finished(built);
  return built;
}

}  // namespace panomix
