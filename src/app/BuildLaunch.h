#pragma once

#include <atomic>
#include <functional>
#include <string>

// The dialog's builds: one at a time, on a worker thread of their own, with the flag that
// says one is running. The build itself knows nothing of the dialog.
namespace panomix {

class BuildSteps;
class StatusSink;

// What the dialog hands to its worker thread.
struct BuildLaunchRecord {
  std::string path;
  StatusSink* statusWindow = nullptr;
  BuildSteps* steps = nullptr;  // null: the real builders (tests hand in their own)
  // Called on the worker when the build has ended (BuildInProgress is 0 again), with
  // whether the cube file was written.
  std::function<void(bool built)> finished;
};

// The launch record of the dialog's next or current build.
BuildLaunchRecord& GlobalLaunchRecord();

// 1 while a dialog's build runs. Set by whoever starts a worker, cleared by
// BuildThreadProc when the build has ended.
extern std::atomic<int> BuildInProgress;

// The worker thread's entry: runs the build that `record` describes (a photo's path is
// built as one panorama, its cube file beside it); true when the cube file was written.
bool BuildThreadProc(BuildLaunchRecord* record);

}  // namespace panomix
