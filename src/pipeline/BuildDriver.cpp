#include "pipeline/BuildDriver.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "colormap/ColorMap.h"
#include "colormap/ColorMapBuilder.h"
#include "cubefile/Cube.h"
#include "cubefile/CubeFileFormat.h"
#include "foundation/MessageBuffer.h"
#include "pipeline/CubeBuilder.h"
#include "pipeline/ProgressLog.h"
#include "pixel/Dither.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/ReplacingFile.h"

namespace panomix {

std::atomic<int> BuildInProgress{0};

namespace {

constexpr const char* kPaletteSection = "Palette_1";

class RealBuildSteps final : public BuildSteps {
 public:
  ColorMap* BuildColorMap(const std::string& iniPath, const char* section,
                          MessageBuffer& message) override {
    return ColorMapBuilder().Build(iniPath, section, message);
  }
  void WriteColorMap(ColorMap& map, std::FILE* out) override { map.WriteChunk(out, 1); }
  Cube* BuildCube(const std::string& iniPath, const char* section, MessageBuffer& message,
                  ColorMap& map) override {
    return CubeBuilder().Build(iniPath, section, message, map);
  }
  void WriteCube(Cube& cube, std::FILE* out) override { cube.WriteChunk(out, 0); }
  void ReleaseDitherRows() override { panomix::ReleaseDitherRows(); }
};

// What a build holds that must be given up on every path out of it.
class BuildResources {
 public:
  explicit BuildResources(BuildSteps& steps) : steps_(steps) {}
  BuildResources(const BuildResources&) = delete;
  BuildResources& operator=(const BuildResources&) = delete;
  ~BuildResources() { ReleaseAll(); }

  ColorMap* map = nullptr;

  void ReleaseAll() {
    if (released_) return;
    released_ = true;
    if (map != nullptr) map->Release();
    map = nullptr;
    steps_.ReleaseDitherRows();
  }

 private:
  BuildSteps& steps_;
  bool released_ = false;
};

std::string FolderOfAbsolute(const std::string& path) {
  const std::size_t cut = LastSeparator(path);
  return cut == 0 ? std::string("/") : FolderOf(path);
}

std::string JoinToFolder(const std::string& folder, const char* name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool CanOpenForReading(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool Fail(const char* format, auto... args) {
  MessageBuffer& message = GlobalMessageBuffer();
  message.Format(format, args...);
  ReportError(message.c_str());
  return false;
}

void Progress(const char* format, const char* text) {
  MessageBuffer& message = GlobalMessageBuffer();
  message.Format(format, text);
  ReportProgress(message.c_str());
}

bool RunBuild(const std::string& iniPath, BuildSteps& steps) {
  MessageBuffer& message = GlobalMessageBuffer();
  const std::string folder = FolderOfAbsolute(iniPath);
  const std::string logPath = JoinToFolder(folder, "panomix.log");
  if (!OpenProgressLog(logPath)) {
    return Fail("Could not open %s. Build terminated.", logPath.c_str());
  }
  ReportProgress("Initializing");
  if (!CanOpenForReading(iniPath)) return Fail("could not open %s!", iniPath.c_str());
  SetCurrentDirectory(folder);

  const std::string outPath = CubeFilePathFor(iniPath);
  ReplacingFile output;
  std::string why;
  if (!output.Open(outPath, why)) {
    return Fail("Could not create %s: %s", outPath.c_str(), why.c_str());
  }
  std::FILE* out = output.Stream();
  BuildResources held(steps);

  ReportProgress("Building ColorMap...");
  held.map = steps.BuildColorMap(iniPath, kPaletteSection, message);
  if (held.map == nullptr) {
    ReportError(message.c_str());
    return false;
  }

  const std::int32_t cubeCount = ProfileGetInt("General", "TotalCubes", 0, iniPath);
  if (cubeCount < 0) {
    return Fail("invalid %s (%d) in section %s in file %s: a count cannot be negative",
                "TotalCubes", cubeCount, "General", iniPath.c_str());
  }
  WriteContainerHeader(out, static_cast<std::uint32_t>(cubeCount));
  ReportProgress("Writing ColorMap...");
  steps.WriteColorMap(*held.map, out);

  for (std::int32_t i = 0; i < cubeCount; ++i) {
    char section[32];
    std::snprintf(section, sizeof section, "Cube_%d", i + 1);
    Progress("Building %s...", section);
    Cube* cube = steps.BuildCube(iniPath, section, message, *held.map);
    if (cube == nullptr) {
      // The builder's own reason goes into the log first; the error names the section.
      ReportErrorReason(message.c_str());
      return Fail("Unable to build %s...", section);
    }

    const long position = std::ftell(out);
    if (position < 0 || position > long{std::numeric_limits<std::uint32_t>::max()}) {
      cube->Release();
      return Fail("cannot place %s in %s: cube files end at 4 GiB", section, outPath.c_str());
    }
    WriteCubeTableEntry(out, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(position));

    Progress("Writing %s...", section);
    steps.WriteCube(*cube, out);
    cube->Release();
  }

  ReportProgress("Freeing memory");
  held.ReleaseAll();
  if (!output.Commit(why)) return Fail("Could not write %s: %s", outPath.c_str(), why.c_str());
  Progress("Done processing %s", iniPath.c_str());
  return true;
}

}  // namespace

BuildSteps& DefaultBuildSteps() {
  static RealBuildSteps steps;
  return steps;
}

BuildLaunchRecord& GlobalLaunchRecord() {
  static BuildLaunchRecord record;
  return record;
}

int BuildThreadProc(BuildLaunchRecord* record) {
  BuildSteps& steps = record->steps != nullptr ? *record->steps : DefaultBuildSteps();
  BuildDriver(record->path, record->statusWindow, BuildInProgress, steps);
  return 1;
}

bool BuildDriver(const std::string& iniPath, StatusSink* status, std::atomic<int>& busy,
                 BuildSteps& steps) {
  busy = 1;
  SetProgressStatusSink(status);
  // Made absolute first: the build changes the current directory, and the builders open
  // the INI file again by this path.
  const bool built = RunBuild(MakeAbsolute(iniPath), steps);
  busy = 0;
  return built;
}

std::string CubeFilePathFor(const std::string& iniPath) {
  const std::size_t cut = LastSeparator(iniPath);
  const std::size_t dot = iniPath.rfind('.');
  if (dot != std::string::npos && (cut == std::string::npos || dot > cut)) {
    return iniPath.substr(0, dot) + ".cub";
  }
  return iniPath + ".cub";
}

}  // namespace panomix
