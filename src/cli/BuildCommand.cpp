#include <atomic>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "pipeline/BuildDriver.h"

namespace panomix::cli {
namespace {

constexpr const char* kBuildUsage =
    "usage: panomix build [-q] INI...\n"
    "Builds one cube file (.cub) next to each cube specifier INI file, in order.\n"
    "  -q  print errors only, no progress lines\n";

bool BuildOne(const std::string& iniPath, bool quiet) {
  ConsoleStatusSink sink(quiet);
  std::atomic<int> busy{0};
  return BuildDriver(iniPath, &sink, busy);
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
      iniPaths.push_back(arg);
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
