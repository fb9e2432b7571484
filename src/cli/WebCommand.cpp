/*
 * Turns a cube file into a self-contained HTML tour or, with --tiles, a folder of files for a web
 * server. RunWebCommand parses the command line against WebCommandSyntax, gathers the values with
 * OptionsFrom and turns an impossible output from OutputRefusal into a usage error. Only then does
 * it check that the input opens as a cube file and hand everything to ExportWebTour. Problems the
 * export reports are printed in every case. A page written from a damaged file still ends with
 * kExitFailed, and only a clean run to a named file prints its summary.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/CubeFileArgument.h"
#include "cli/PictureWrite.h"
#include "cli/WebPictures.h"
#include "cli/WebTour.h"
#include "platform/FileSystem.h"

namespace panomix::cli {
namespace {

// Option ids: each names one entry of syntax.options and is the key for ParsedArguments lookups.
enum WebOption { kOutput, kCube, kQuality, kTiles };

struct WebOptions {
  std::string input;
  std::string output;
  // Set by --tiles: output then names a folder rather than a page.
  bool tiles = false;
  WebTourOptions tour;
};

WebOptions OptionsFrom(const ParsedArguments& parsed) {
  WebOptions options;
  options.input = parsed.operands.front();
  options.output = parsed.Text(kOutput);
  options.tiles = parsed.Has(kTiles);
  // A cube named twice is one scene: the list would otherwise offer the same view twice.
  for (const OptionValue* cube : parsed.All(kCube)) {
    // The order of first mention is kept: --cube 3 --cube 1 --cube 3 gives the list 3, 1; no
    // --cube leaves the list empty.
    const int number = static_cast<int>(cube->integer);
    if (std::find(options.tour.cubes.begin(), options.tour.cubes.end(), number) ==
        options.tour.cubes.end()) {
      options.tour.cubes.push_back(number);
    }
  }
  // Without --quality the tiles use kDefaultWebQuality.
  options.tour.quality = static_cast<int>(parsed.Integer(kQuality, kDefaultWebQuality));
  return options;
}

// Why the output cannot be the one asked for, checked before anything is read or written;
// empty when it can.
std::string OutputRefusal(const WebOptions& options) {
  // Checked first, so the input is never the target whatever the other options say.
  if (SameFile(options.output, options.input)) {
    return options.output + " is the cube file itself, which the page would replace; name " +
           "another file with -o";
  }
  // Standard output can carry one page but not a folder of files.
  if (options.tiles && options.output == kStandardOutputName) {
    return "a tile folder cannot go to standard output; name a folder with -o";
  }
  // Without --tiles an existing folder is refused rather than written into.
  if (!options.tiles && IsFolder(options.output)) {
    return options.output + " is a folder; name the page's file with -o (tour.html), or " +
           "write a tile folder with --tiles";
  }
  return std::string();
}

}  // namespace

CommandSyntax WebCommandSyntax() {
  CommandSyntax syntax = CommandNamed("web", "write a web page that looks around inside the cubes");
  // The second form differs only by --tiles, where -o names the folder.
  syntax.forms = {{"FILE.cub", "-o", "[--cube]", "[--quality]"},
                  {"FILE.cub", "--tiles", "-o", "[--cube]", "[--quality]"}};
  syntax.options = {
      {.id = kOutput,
       .shortName = "-o",
       .longName = "--output",
       .argument = "PAGE.html",
       .help = "the page to write (- for standard output); with --tiles, the folder",
       .rule = PathRule(),
       .noun = "output page"},
      {.id = kCube,
       .longName = "--cube",
       .argument = "N",
       .help = "a cube to show, as often as wanted, in that order (default: every cube)",
       .rule = PositiveRule(),
       .noun = "a cube number",
       .repeats = true},
      {.id = kQuality,
       .longName = "--quality",
       .argument = "Q",
       .help = "the JPEG quality of the tiles, {range} (default " +
               std::to_string(kDefaultWebQuality) + ": the demo's tiles keep 34 dB or more)",
       .rule = IntegerRule(1, 100),
       .noun = "a JPEG quality"},
      {.id = kTiles,
       .longName = "--tiles",
       .help = "write a folder for a web server: index.html, viewer.js, tour.json and a "
               "pyramid of tiles per face, which the page loads coarse first"},
  };
  syntax.operands = {"cube file", 1, 1};
  syntax.description =
      "Writes one HTML file that needs nothing else: it opens from disk in a web browser, "
      "with no server and no network. Every cube is a scene, chosen from a list; drag, the "
      "arrow keys, the wheel and pinching look around and zoom (30 to 120 degrees), Home "
      "looks ahead again. The view follows the conventions of render and view, and the "
      "page's address keeps it: #cube=N&yaw=D&pitch=D&fov=D, with &ui=0 to hide the "
      "controls.\n"
      "Each tile is embedded at its stored resolution as JPEG or PNG, whichever is smaller "
      "(PNG where it holds colour-key pixels, which are transparent); tiles the file does "
      "not hold show as a checkerboard, as in view. A damaged file gives a page of what can "
      "be read, with its problems listed in the page and here.";
  syntax.examples = "example: panomix web demo/demo.cub -o tour.html --cube 1 --cube 3\n";
  return syntax;
}

int RunWebCommand(const Arguments& args) {
  const CommandSyntax syntax = WebCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const WebOptions options = OptionsFrom(parsed);
  if (const std::string refusal = OutputRefusal(options); !refusal.empty()) {
    // Refused as a usage error, before the input is opened.
    return UsageError(syntax, refusal);
  }
  if (!OpensAsCubeFile("web", options.input)) return kExitFailed;
  WebTourReport report;
  std::string why;
  const bool written =
      ExportWebTour(options.input, options.tour, options.tiles, options.output, report, why);
  // Printed before the result is checked, so the problems show even when nothing was written.
  for (const std::string& problem : report.problems)
    std::fprintf(stderr, "%s\n", problem.c_str());
  if (!written) {
    std::fprintf(stderr, "panomix web: %s\n", why.c_str());
    return kExitFailed;
  }
  // A page written from a file with problems still fails the command, so scripts see the damage.
  if (!report.problems.empty()) {
    std::fprintf(stderr,
                 "panomix web: %s is not a valid cube file; the page shows what could be read "
                 "and lists its problems (panomix inspect lists every one)\n",
                 options.input.c_str());
    return kExitFailed;
  }
  // When the page went to standard output, a summary there would be mixed into it.
  if (options.output != kStandardOutputName) {
    std::printf("wrote %s: %d cubes, %d tiles\n", options.output.c_str(), report.cubes,
                report.tiles);
  }
  return kExitOk;
}

}  // namespace panomix::cli
