#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>

#include "cli/BuildBatch.h"
#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "cli/PanoramaBuild.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/IniCheck.h"
#include "pipeline/PanoramaIni.h"
#include "platform/Interrupts.h"
#include "platform/WorkerPool.h"
#include "projection/EquirectToCube.h"

namespace panomix::cli {
namespace {

constexpr const char* kBuildUsage =
    "usage: panomix build [-q] [-j N] [--shard K/N] INI...\n"
    "       panomix build [-q] [-j N] PANO... [-o OUT.cub] [--format NAME] [--colors N]\n"
    "                     [--size N]\n"
    "Builds one cube file (.cub) next to each cube specifier INI file. INIs of one folder\n"
    "share its panomix.log and are built one after another, in the order given; INIs of\n"
    "different folders are built at once.\n"
    "Given 360-degree panoramas (equirectangular PNG, JPEG, TIFF or TGA images) instead,\n"
    "builds one cube file with one cube per panorama, its palette from the panoramas and\n"
    "every tile at full detail; the log is panomix.log beside it.\n"
    "Each cube file written is named on stdout: wrote PATH.\n"
    "  -q           print errors only, no progress lines\n"
    "  -j N         use N workers (default: one for each core); -j 1 builds one INI and\n"
    "               one tile at a time\n"
    "  --shard K/N  build only the INIs whose place in the list, counted from 0, is K\n"
    "               modulo N (for N runs that share one batch, e.g. a job array)\n"
    "  -o OUT.cub   panoramas: the cube file (default: the first panorama's name, .cub)\n"
    "  --format NAME  panoramas: the storage format (default CompressedLZWPal8)\n"
    "  --colors N   panoramas: the palette's colours, 2 to 256 (default 256)\n"
    "  --size N     panoramas: the face side, 512, 1024 or 2048 (default: from each\n"
    "               panorama's width)\n"
    "examples: panomix build demo/demo.ini   (writes demo/demo.cub; panomix check first\n"
    "          finds mistakes without building)\n"
    "          panomix build photo.jpg        (writes photo.cub beside the photo)\n";

struct BuildOptions {
  bool quiet = false;
  int workers = 0;
  Shard shard;
  bool sharded = false;
  std::vector<std::string> iniPaths;
  PanoramaBuildOptions panorama;  // the options only a build from panoramas takes
  std::string panoramaOption;     // the first of them given, for the usage error
};

int UsageError(const std::string& text) {
  std::fprintf(stderr, "panomix build: %s\n%s", text.c_str(), kBuildUsage);
  return kExitUsage;
}

bool ParseWorkers(const std::string& text, int& workers) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 1024) {
    return false;
  }
  workers = value;
  return true;
}

// Reads the options into `options`; a usage status when the command must end here,
// -1 to go on.
int ParseOptions(const Arguments& args, BuildOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kBuildUsage, stdout);
      return kExitOk;
    } else if (arg.starts_with("-j")) {
      const std::string value = arg.size() > 2 ? arg.substr(2) : hasValue ? args[++i] : "";
      if (!ParseWorkers(value, options.workers)) {
        return UsageError("-j needs a number of workers from 1 to 1024, e.g. -j 4");
      }
    } else if (arg == "--shard") {
      if (!hasValue || !ParseShard(args[++i], options.shard)) {
        return UsageError("--shard needs K/N with 0 <= K < N, e.g. --shard 0/4");
      }
      options.sharded = true;
    } else if ((arg == "-o" || arg == "--output") && hasValue) {
      options.panorama.output = args[++i];
      options.panoramaOption = arg;
    } else if (arg == "--format" && hasValue) {
      if (!IsPanoramaFormat(args[++i])) {
        return UsageError("--format " + args[i] + " is not a storage format for panoramas; use " +
                          "one of " + PanoramaFormatList());
      }
      options.panorama.format = args[i];
      options.panoramaOption = arg;
    } else if (arg == "--colors" && hasValue) {
      if (!ReadColorCount(args[++i], options.panorama.colors)) {
        return UsageError("--colors needs a number of colours from 2 to 256, e.g. --colors 256");
      }
      options.panoramaOption = arg;
    } else if (arg == "--size" && hasValue) {
      if (!ReadFaceSide(args[++i], options.panorama.side)) {
        return UsageError("--size " + args[i] + " is not a face size a cube takes: use 512, " +
                          "1024 or 2048");
      }
      options.panoramaOption = arg;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError((hasValue ? "unknown option " : "missing value or unknown option ") + arg);
    } else {
      options.iniPaths.push_back(arg);
    }
  }
  if (options.iniPaths.empty()) return UsageError("no INI file or panorama given");
  return -1;
}

// The build from panoramas takes only panoramas, and none of the options of INI batches
// that it has no use for.
int RunFromPanoramas(BuildOptions& options) {
  for (const std::string& path : options.iniPaths) {
    if (!IsImageFile(path)) {
      return UsageError(path + " is not an image: give either panoramas or INI files");
    }
  }
  if (options.sharded) return UsageError("--shard splits batches of INI files, not panoramas");
  options.panorama.panoramas = options.iniPaths;
  options.panorama.quiet = options.quiet;
  options.panorama.workers = options.workers;
  return RunPanoramaBuild(options.panorama);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool BuildOne(const std::string& iniPath, bool quiet, const std::string& prefix, int workers) {
  ConsoleStatusSink sink(quiet, prefix);
  const bool built = CheckAndBuild(iniPath, sink, workers);
  if (built && !quiet) {
    std::printf("wrote %s\n", CubeFilePathFor(iniPath).c_str());
    std::fflush(stdout);
  }
  return built;
}

}  // namespace

int RunBuildCommand(const Arguments& args) {
  BuildOptions options;
  const int status = ParseOptions(args, options);
  if (status >= 0) return status;
  if (std::any_of(options.iniPaths.begin(), options.iniPaths.end(), IsImageFile)) {
    return RunFromPanoramas(options);
  }
  if (!options.panoramaOption.empty()) {
    return UsageError(options.panoramaOption +
                      " is for builds from panoramas; an INI file names its own output, "
                      "format, colours and face sizes");
  }
  const std::vector<std::string> iniPaths =
      options.sharded ? SelectShard(options.iniPaths, options.shard) : options.iniPaths;
  if (iniPaths.empty()) {
    std::fprintf(stderr,
                 "panomix build: shard %d/%d selects none of the %zu INI files given; nothing "
                 "to build\n",
                 options.shard.index, options.shard.count, options.iniPaths.size());
    return kExitOk;
  }
  EndCleanlyOnInterrupt();

  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::vector<std::size_t>> groups = GroupByFolder(iniPaths);
  const int workers = options.workers > 0 ? options.workers : DefaultWorkerCount();
  const WorkerSplit split = SplitWorkers(workers, groups.size());
  // Lines of builds that run at once say whose they are.
  const bool named = split.builds > 1;
  auto built = std::make_unique<std::atomic<bool>[]>(iniPaths.size());
  WorkerPool builds(split.builds);
  builds.Run(groups.size(), [&](std::size_t g, int) {
    for (const std::size_t i : groups[g]) {
      const std::string prefix = named ? FileNameOf(iniPaths[i]) + ": " : std::string();
      built[i] = BuildOne(iniPaths[i], options.quiet, prefix, split.workersPerBuild);
    }
  });

  std::size_t failed = 0;
  for (std::size_t i = 0; i < iniPaths.size(); ++i)
    failed += built[i] ? 0 : 1;
  if (iniPaths.size() > 1) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "panomix: %zu built, %zu failed in %.1f s\n", iniPaths.size() - failed,
                 failed, took.count());
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace panomix::cli
