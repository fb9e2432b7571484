#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "pipeline/IniCheck.h"

namespace panomix::cli {
namespace {

enum CheckOption { kStrict };

const char* SeverityWord(FindingSeverity severity) {
  return severity == FindingSeverity::kError ? "error" : "warning";
}

}  // namespace

CommandSpec CheckCommandSpec() {
  CommandSpec spec = CommandNamed(
      "check", "find what a build of each INI would fail on or pass over, without building");
  spec.forms = {{"[--strict]", "INI..."}};
  spec.options = {{.id = kStrict, .longName = "--strict", .help = "warnings fail too"}};
  spec.operands = {"INI file", 1, -1};
  spec.description =
      "Reads each cube specifier as a build would, without building: unknown sections and "
      "keys (with the name meant), missing sections, file sets that match nothing, faces "
      "that are missing or of a size the cube cannot tile, format names, tile resolutions.\n"
      "Exits 0 when a build would not fail (warnings included), 1 when it would.";
  spec.examples = "example: panomix check demo/demo.ini\n";
  return spec;
}

int RunCheckCommand(const Arguments& args) {
  const CommandSpec spec = CheckCommandSpec();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(spec, args, parsed)) return *status;
  const bool strict = parsed.Has(kStrict);
  const std::vector<std::string>& iniPaths = parsed.operands;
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
