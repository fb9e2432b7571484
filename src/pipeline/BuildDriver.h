#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pipeline/IniModel.h"

namespace panomix {

class BuildContext;
class ColorMap;
class Cube;
class StatusSink;
struct SharedLog;

// The work a build delegates: building and writing the colour map and the cubes.
// The driver owns the order, the file layout and the reports; tests replace the steps.
// A step that fails leaves its reason in the context's message buffer.
class BuildSteps {
 public:
  virtual ~BuildSteps() = default;
  virtual ColorMap* BuildColorMap(BuildContext& context, const char* section) = 0;
  virtual void WriteColorMap(ColorMap& map, std::FILE* out) = 0;
  virtual Cube* BuildCube(BuildContext& context, const char* section, ColorMap& map) = 0;
  virtual void WriteCube(Cube& cube, std::FILE* out) = 0;
  // The first of cubes 0 to `cubeCount` - 1 that BuildCube is sure to refuse, told
  // without building any; -1 when none is known to fail.
  virtual std::int32_t FirstCubeSureToFail(BuildContext& /*context*/, std::int32_t /*cubeCount*/) {
    return -1;
  }
};

// The real builders and chunk writers.
BuildSteps& DefaultBuildSteps();

// Builds the cube file for one cube specifier. Reports go to the build's progress log
// and `status`. True when the cube file was written.
// Builds of different cube specifiers may run at once on different threads. The build
// runs on `workers` workers, the calling thread included (0: DefaultWorkerCount()); the
// file, the log and the reports are the same for any number. A build of a batch passes
// its folder's `sharedLog`, which it adds to once an earlier build has started it.
bool BuildDriver(const std::string& iniPath, StatusSink* status,
                 BuildSteps& steps = DefaultBuildSteps(), int workers = 0,
                 SharedLog* sharedLog = nullptr);

// Builds from a cube specifier made in memory: its path names it in the build's messages
// and relative paths start from its folder, which need not hold it; the cube file goes
// to `outPath` and the progress log, panomix.log, beside it. As BuildDriver otherwise.
bool BuildDriverFromModel(IniModel model, const std::string& outPath, StatusSink* status,
                          int workers = 0);

// The cube file path for an INI path: the file name's extension (after its last ".")
// replaced by ".cub", or ".cub" appended when the name has no ".".
std::string CubeFilePathFor(const std::string& iniPath);

}  // namespace panomix
