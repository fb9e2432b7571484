#include "pipeline/BuildDriver.h"

#include <sys/stat.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "colormap/ColorMap.h"
#include "colormap/ColorMapBuilder.h"
#include "cubefile/Cube.h"
#include "cubefile/CubeFileFormat.h"
#include "foundation/FileWrite.h"
#include "foundation/IniKeys.h"
#include "foundation/Ref.h"
#include "pipeline/BuildContext.h"
#include "pipeline/CubeBuilder.h"
#include "pipeline/CubeSection.h"
#include "pipeline/IniRules.h"
#include "pipeline/PanoramaIni.h"
#include "pixel/Dither.h"
#include "pixel/PixelFormat.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"

namespace panomix {

namespace {

constexpr const char* kPaletteSection = ini_keys::kPalette;

class RealBuildSteps final : public BuildSteps {
 public:
  ColorMap* BuildColorMap(BuildContext& context, const char* /*section*/) override {
    const std::vector<Finding> findings = PaletteFindings(context.model);
    if (const Finding* refusal = FirstError(findings)) {
      context.message.Set(refusal->refusal);
      return nullptr;
    }
    PaletteSamples samples;
    samples.section = kPaletteSection;
    samples.colors = context.model.palette.colors.value;
    for (const ModelText& set : context.model.palette.fileSets)
      samples.fileSets.push_back(set.text);
    std::size_t counted = 0;
    ColorMap* map = ColorMapBuilder().Build(samples, context.iniFolder, context.message,
                                            context.progress, &context.pool, &counted);
    context.samplesCounted = counted;
    return map;
  }
  void WriteColorMap(ColorMap& map, std::FILE* out) override { map.WriteChunk(out, 1); }
  Cube* BuildCube(BuildContext& context, const char* section, ColorMap& map) override {
    return CubeBuilder().Build(context, section, map);
  }
  void WriteCube(Cube& cube, std::FILE* out) override { cube.WriteChunk(out, 0); }
  std::int32_t FirstCubeSureToFail(BuildContext& context, std::int32_t /*cubeCount*/) override {
    return FirstCubeRefused(context.model);
  }
};

// What a build holds that must be given up on every path out of it.
class BuildResources {
 public:
  BuildResources() = default;
  BuildResources(const BuildResources&) = delete;
  BuildResources& operator=(const BuildResources&) = delete;
  ~BuildResources() { ReleaseAll(); }

  Ref<ColorMap> map;

  void ReleaseAll() {
    if (released_) return;
    released_ = true;
    map.reset();
  }

 private:
  bool released_ = false;
};

bool Fail(BuildContext& context, const char* format, auto... args) {
  context.message.Format(format, args...);
  context.progress.ReportError(context.message.c_str());
  return false;
}

void Progress(BuildContext& context, const char* format, const char* text) {
  context.message.Format(format, text);
  context.progress.ReportProgress(context.message.c_str());
}

// Refuses, before anything is written, a specifier that is there but is no regular file
// (a folder, "/", a device, a FIFO) and one that a build's own output would overwrite.
// A missing specifier is reported later, as it always was.
bool CheckIniBeforeWriting(BuildContext& context, const std::string& logPath,
                           const std::string& outPath) {
  const std::string& iniPath = context.iniPath;
  struct stat info {};
  if (::stat(iniPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    context.progress.ReportErrorReason(
        "the INI file is not a regular file (a folder, FIFO or device); name a cube "
        "specifier file");
    return Fail(context, "could not open %s!", iniPath.c_str());
  }
  if (SameFile(iniPath, logPath)) {
    return Fail(context,
                "cannot build %s: the progress log %s would empty it before it is read; "
                "rename the INI file",
                iniPath.c_str(), logPath.c_str());
  }
  if (SameFile(iniPath, outPath)) {
    return Fail(context,
                "cannot build %s: its cube file %s would overwrite it; rename the INI file so "
                "that it does not end in .cub",
                iniPath.c_str(), outPath.c_str());
  }
  return true;
}

const char* LogOpenReason(int error) {
  if (error == ELOOP) {
    return "panomix.log is a symbolic link, which is not followed so that the file it "
           "points to is not overwritten; remove the link and build again";
  }
  if (error == EINVAL || error == ENXIO) {
    return "panomix.log is not a regular file; remove it and build again";
  }
  return nullptr;
}

// A colour map made from no sample holds a single colour: a cube whose tiles take their
// colours from it would come out all of that colour, so the build ends instead.
bool CheckPaletteHasSamples(BuildContext& context) {
  if (!context.samplesCounted || *context.samplesCounted > 0) return true;
  const std::optional<Finding> finding = NoSampleFinding(context.model);
  if (!finding || finding->severity != FindingSeverity::kError) return true;
  return Fail(context, "%s", finding->refusal.c_str());
}

// The first cube the build is sure to fail at, whatever its faces hold: the first, when
// the offset table alone reaches past 4 GiB; else the first the steps know they refuse.
// -1 if none.
std::int32_t FirstCubeSureToFail(BuildContext& context, BuildSteps& steps, std::int32_t cubeCount) {
  if (ContainerTablesEnd(kCubeFileColorMaps, static_cast<std::uint32_t>(cubeCount)) >
      std::uint64_t{std::numeric_limits<std::uint32_t>::max()}) {
    return 0;
  }
  return steps.FirstCubeSureToFail(context, cubeCount);
}

// Where the file's bytes go: the new cube file, or nowhere for a build that is sure to
// fail. That build still runs through every cube up to the one it fails at, so that it
// reports just what it would have, without writing a table of gigabytes first. Should
// no discarding stream be had, the build writes as it always did.
class CubeFileSink {
 public:
  CubeFileSink(ReplacingFile& output, bool doomed)
      : discarded_(doomed ? OpenDiscardingStream() : nullptr),
        stream_(discarded_ != nullptr ? discarded_ : output.Stream()) {}
  CubeFileSink(const CubeFileSink&) = delete;
  CubeFileSink& operator=(const CubeFileSink&) = delete;
  ~CubeFileSink() {
    if (discarded_ != nullptr) std::fclose(discarded_);
  }
  std::FILE* Stream() const { return stream_; }
  bool Discarding() const { return discarded_ != nullptr; }

 private:
  std::FILE* discarded_;
  std::FILE* stream_;
};

bool RunBuild(BuildContext& context, BuildSteps& steps) {
  const std::string& iniPath = context.iniPath;
  ProgressLog& progress = context.progress;
  const bool fromFile = context.outPath.empty();
  const std::string outPath = fromFile ? CubeFilePathFor(iniPath) : context.outPath;
  const std::string logPath = ProgressLogPathBeside(fromFile ? iniPath : outPath);
  if (!CheckIniBeforeWriting(context, logPath, outPath)) return false;
  // A specifier that cannot be read (a mistyped name, most often) starts no build, so the
  // folder's panomix.log keeps what the last build wrote there.
  const bool iniLoaded = context.LoadIni();
  if (iniLoaded && !progress.Open(logPath, context.sharedLog)) {
    const int error = progress.OpenError();
    const char* reason = LogOpenReason(error);
    progress.ReportErrorReason(reason != nullptr ? reason : SystemErrorText(error).c_str());
    return Fail(context, "Could not open %s. Build terminated.", logPath.c_str());
  }
  progress.ReportProgress("Initializing");
  if (!iniLoaded) {
    if (!context.ini.LoadProblem().empty()) {
      progress.ReportErrorReason(context.ini.LoadProblem().c_str());
    }
    return Fail(context, "could not open %s!", iniPath.c_str());
  }

  ReplacingFile output;
  std::string why;
  if (!output.Open(outPath, why, ReplacingFile::Access::kSeekable)) {
    return Fail(context, "Could not create %s: %s", outPath.c_str(), why.c_str());
  }
  BuildResources held;

  progress.ReportProgress("Building ColorMap...");
  held.map.reset(steps.BuildColorMap(context, kPaletteSection));
  if (held.map == nullptr) {
    progress.ReportError(context.message.c_str());
    return false;
  }

  const std::vector<Finding> general = GeneralFindings(context.model);
  if (const Finding* refusal = FirstError(general)) {
    return Fail(context, "%s", refusal->refusal.c_str());
  }
  const std::int32_t cubeCount = context.model.totalCubes.value;
  if (!CheckPaletteHasSamples(context)) return false;
  const std::int32_t doomed = FirstCubeSureToFail(context, steps, cubeCount);
  const CubeFileSink sink(output, doomed >= 0);
  std::FILE* out = sink.Stream();
  WriteContainerHeader(out, static_cast<std::uint32_t>(cubeCount));
  progress.ReportProgress("Writing ColorMap...");
  steps.WriteColorMap(*held.map, out);

  for (std::int32_t i = 0; i < cubeCount; ++i) {
    const std::string name = CubeSectionName(i);
    const char* section = name.c_str();
    Progress(context, "Building %s...", section);
    const Ref<Cube> cube(steps.BuildCube(context, section, *held.map));
    if (cube == nullptr) {
      // The builder's own reason goes into the log first; the error names the section.
      progress.ReportErrorReason(context.message.c_str());
      return Fail(context, "Unable to build %s...", section);
    }

    const long position = std::ftell(out);
    if (position < 0 || position > long{std::numeric_limits<std::uint32_t>::max()}) {
      return Fail(context, "cannot place %s in %s: cube files end at 4 GiB", section,
                  outPath.c_str());
    }
    WriteCubeTableEntry(out, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(position));

    Progress(context, "Writing %s...", section);
    steps.WriteCube(*cube, out);
  }

  if (sink.Discarding()) {
    // Only reached if the steps built the cube they were sure to refuse.
    return Fail(context, "Unable to build %s...", CubeSectionName(doomed).c_str());
  }
  progress.ReportProgress("Freeing memory");
  held.ReleaseAll();
  if (!output.Commit(why)) {
    return Fail(context, "Could not write %s: %s", outPath.c_str(), why.c_str());
  }
  Progress(context, "Done processing %s", iniPath.c_str());
  return true;
}

}  // namespace

BuildSteps& DefaultBuildSteps() {
  static RealBuildSteps steps;
  return steps;
}

bool BuildDriver(const std::string& iniPath, StatusSink* status, BuildSteps& steps, int workers,
                 SharedLog* sharedLog) {
  // Relative paths of the specifier start from its folder; the current directory is
  // never changed, so that builds on other threads keep theirs.
  BuildContext context(MakeAbsolute(iniPath), status, workers > 0 ? workers : DefaultWorkerCount());
  context.sharedLog = sharedLog;
  return RunBuild(context, steps);
}

bool BuildDriverFromModel(IniModel model, const std::string& outPath, StatusSink* status,
                          int workers) {
  BuildContext context(MakeAbsolute(model.path), status,
                       workers > 0 ? workers : DefaultWorkerCount());
  model.path = context.iniPath;
  context.model = std::move(model);
  context.modelGiven = true;
  context.outPath = MakeAbsolute(outPath);
  return RunBuild(context, DefaultBuildSteps());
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
