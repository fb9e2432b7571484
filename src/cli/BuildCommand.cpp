#include <cstdio>

#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "pipeline/BuildDriver.h"
#include "platform/FileSystem.h"
#include "platform/WorkerThread.h"

namespace panomix::cli {
namespace {

constexpr const char* kBuildUsage =
    "usage: panomix build [-q] INI...\n"
    "Builds one cube file (.cub) next to each cube specifier INI file, in order.\n"
    "  -q  print errors only, no progress lines\n";

// One build, run by the worker thread as the dialog runs it, while this thread waits.
bool BuildOne(const std::string& iniPath, bool quiet) {
  ConsoleStatusSink sink(quiet);
  BuildLaunchRecord& record = GlobalLaunchRecord();
  record.path = iniPath;
  record.statusWindow = &sink;
  BuildInProgress = 1;
  if (!RunOnWorkerThread([&record] { BuildThreadProc(&record); })) {
    BuildInProgress = 0;
    std::fprintf(stderr, "Cube Processor: cannot start the build of %s: no worker thread\n",
                 iniPath.c_str());
    return false;
  }
  return !sink.ErrorShown();
}

}  // namespace

int RunBuildCommand(const Arguments& args) {
  bool quiet = false;
  std::vector<std::string> iniPaths;
  for (const std::string& arg : args) {
    if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kBuildUsage, stdout);
      return kExitOk;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "panomix build: unknown option %s\n%s", arg.c_str(), kBuildUsage);
      return kExitUsage;
    } else {
      // Every build changes the current directory, so all paths are fixed first.
      iniPaths.push_back(MakeAbsolute(arg));
    }
  }
  if (iniPaths.empty()) {
    std::fprintf(stderr, "panomix build: no INI file given\n%s", kBuildUsage);
    return kExitUsage;
  }
  bool allBuilt = true;
  for (const std::string& iniPath : iniPaths)
    allBuilt = BuildOne(iniPath, quiet) && allBuilt;
  return allBuilt ? kExitOk : kExitFailed;
}

}  // namespace panomix::cli
