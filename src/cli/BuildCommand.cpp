#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>

#include "cli/BuildBatch.h"
#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/SpecifierCheck.h"
#include "platform/Interrupts.h"
#include "platform/WorkerPool.h"

namespace panomix::cli {
namespace {

constexpr const char* kBuildUsage =
    "usage: panomix build [-q] [-j N] [--shard K/N] INI...\n"
    "Builds one cube file (.cub) next to each cube specifier INI file. INIs of one folder\n"
    "share its panomix.log and are built one after another, in the order given; INIs of\n"
    "different folders are built at once.\n"
    "  -q           print errors only, no progress lines\n"
    "  -j N         use N workers (default: one for each core); -j 1 builds one INI and\n"
    "               one tile at a time\n"
    "  --shard K/N  build only the INIs whose place in the list, counted from 0, is K\n"
    "               modulo N (for N runs that share one batch, e.g. a job array)\n"
    "example: panomix build demo/demo.ini   (writes demo/demo.cub; panomix check first\n"
    "         finds mistakes without building)\n";

struct BuildOptions {
  bool quiet = false;
  int workers = 0;
  Shard shard;
  bool sharded = false;
  std::vector<std::string> iniPaths;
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
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      options.iniPaths.push_back(arg);
    }
  }
  if (options.iniPaths.empty()) return UsageError("no INI file given");
  return -1;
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
