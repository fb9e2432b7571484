/*
 * Runs panomix check on each operand. A photo is read as a panorama build would read it and
 * reported with the face side it would get; an INI file has its findings printed. Cube files are
 * refused before anything is checked, and the exit status is kExitFailed when any operand would
 * fail.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CubeFileArgument.h"
#include "pipeline/IniCheck.h"
#include "pipeline/PanoramaIni.h"
#include "platform/FileSystem.h"

namespace panomix::cli {
namespace {

// Option id for --strict, matching the .id of its row.
enum CheckOption { kStrict };

// A photo is checked as `panomix build PHOTO` checks it before it builds. False when the
// build would fail.
bool CheckPhoto(const std::string& path) {
  // Only this one photo is passed in, so sides[0] is its face side.
  std::vector<int> sides;
  std::string why;
  if (!ReadPanoramaFaceSides({MakeAbsolute(path)}, 0, sides, why)) {
    std::printf("error: %s\n", why.c_str());
    return false;
  }
  std::printf(
      "%s: no problems found: a 360-degree photo; panomix build %s makes one cube of "
      "faces of %d pixels\n",
      path.c_str(), path.c_str(), sides[0]);
  return true;
}

bool CheckIniModel(const std::string& iniPath, bool strict) {
  const std::vector<Finding> findings = CheckIni(iniPath);
  for (const std::string& line : FindingLines(findings, true))
    std::printf("%s\n", line.c_str());
  // "no problems found" appears only when there are no findings at all. Whether warnings fail is
  // left to FindingsFail and --strict.
  if (findings.empty()) std::printf("%s: no problems found\n", iniPath.c_str());
  return !FindingsFail(findings, strict);
}

}  // namespace

CommandSyntax CheckCommandSyntax() {
  CommandSyntax syntax = CommandNamed(
      "check", "find what a build of each INI would fail on or pass over, without building");
  syntax.forms = {{"[--strict]", "FILE..."}};
  syntax.options = {{.id = kStrict, .longName = "--strict", .help = "warnings fail too"}};
  syntax.operands = {"INI file or photo", 1, -1};
  syntax.description =
      "Reads each cube specifier as a build would, without building: unknown sections and "
      "keys (with the name meant), missing sections, file sets that match nothing, faces "
      "that are missing or of a size the cube cannot tile, format names, tile resolutions.\n"
      "A file whose content is an image is taken for a 360-degree photo, as build takes it, "
      "and checked as a build from it would be: its header, its size (twice as wide as "
      "high) and its name. A cube file is refused: panomix inspect checks those.\n"
      "Exits 0 when a build would not fail (warnings included), 1 when it would.";
  syntax.examples = "example: panomix check demo/demo.ini\n";
  return syntax;
}

int RunCheckCommand(const Arguments& args) {
  const CommandSyntax syntax = CheckCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const bool strict = parsed.Has(kStrict);
  // Its bytes read as INI lines would be printed as hundreds of warnings.
  for (const std::string& path : parsed.operands) {
    int openError = 0;
    // IsImageFile comes first, so only non-images are opened as possible cube files.
    if (!IsImageFile(path) && LookAtCubeFile(path, openError) == CubeFileLook::kCubeFile) {
      return UsageError(syntax, path + " is a cube file, not a cube specifier: panomix inspect " +
                                    path + " checks it");
    }
  }
  bool failed = false;
  // Checking continues past a failure, so every operand gets its report.
  for (const std::string& path : parsed.operands) {
    const bool passed = IsImageFile(path) ? CheckPhoto(path) : CheckIniModel(path, strict);
    failed = failed || !passed;
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace panomix::cli
