#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace panomix {

class ColorMap;
class Cube;
class MessageBuffer;
class StatusSink;

// The work a build delegates: building and writing the colour map and the cubes.
// The driver owns the order, the file layout and the reports; tests replace the steps.
class BuildSteps {
 public:
  virtual ~BuildSteps() = default;
  virtual ColorMap* BuildColorMap(const std::string& iniPath, const char* section,
                                  MessageBuffer& message) = 0;
  virtual void WriteColorMap(ColorMap& map, std::FILE* out) = 0;
  virtual Cube* BuildCube(const std::string& iniPath, const char* section, MessageBuffer& message,
                          ColorMap& map) = 0;
  virtual void WriteCube(Cube& cube, std::FILE* out) = 0;
  virtual void ReleaseDitherRows() = 0;
};

// The real builders and chunk writers.
BuildSteps& DefaultBuildSteps();

// What the dialog or the command line hands to the worker thread.
struct BuildLaunchRecord {
  std::string path;
  StatusSink* statusWindow = nullptr;
  BuildSteps* steps = nullptr;  // null: the real builders (tests hand in their own)
};

// The launch record of the next or current build (process-wide).
BuildLaunchRecord& GlobalLaunchRecord();

// 1 while a build runs. Set by whoever starts a worker, cleared by the driver.
extern std::atomic<int> BuildInProgress;

// The worker thread's entry: runs the build that `record` describes; returns 1.
int BuildThreadProc(BuildLaunchRecord* record);

// Builds the cube file for one cube specifier. Reports go to the progress log and
// `status`; `busy` is 1 while the build runs. True when the cube file was written.
bool BuildDriver(const std::string& iniPath, StatusSink* status, std::atomic<int>& busy,
                 BuildSteps& steps = DefaultBuildSteps());

// The cube file path for an INI path: the file name's extension (after its last ".")
// replaced by ".cub", or ".cub" appended when the name has no ".".
std::string CubeFilePathFor(const std::string& iniPath);

}  // namespace panomix
