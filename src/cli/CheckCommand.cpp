#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "pipeline/IniCheck.h"

namespace panomix::cli {
namespace {

constexpr const char* kCheckUsage =
    "usage: panomix check [--strict] INI...\n"
    "Reads each cube specifier as a build would, without building: unknown sections and\n"
    "keys (with the name meant), missing sections, file sets that match nothing, faces\n"
    "that are missing or of a size the cube cannot tile, format names, tile resolutions.\n"
    "Exits 0 when a build would not fail (warnings included), 1 when it would.\n"
    "  --strict   warnings fail too\n"
    "example: panomix check demo/demo.ini\n";

const char* SeverityWord(FindingSeverity severity) {
  return severity == FindingSeverity::kError ? "error" : "warning";
}

}  // namespace

int RunCheckCommand(const Arguments& args) {
  bool strict = false;
  std::vector<std::string> iniPaths;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::fputs(kCheckUsage, stdout);
      return kExitOk;
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "panomix check: unknown option %s\n%s", arg.c_str(), kCheckUsage);
      return kExitUsage;
    } else {
      iniPaths.push_back(arg);
    }
  }
  if (iniPaths.empty()) {
    std::fprintf(stderr, "panomix check: no INI file given\n%s", kCheckUsage);
    return kExitUsage;
  }
  bool failed = false;
  for (const std::string& iniPath : iniPaths) {
    const std::vector<Finding> findings = CheckIni(iniPath);
    for (const Finding& finding : findings) {
      std::printf("%s: %s\n", SeverityWord(finding.severity), FindingText(finding).c_str());
    }
    if (findings.empty()) std::printf("%s: no problems found\n", iniPath.c_str());
    failed = failed || FindingsFail(findings, strict);
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace panomix::cli
