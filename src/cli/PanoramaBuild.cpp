/*
 * Runs `panomix build` on panoramas alone. Every path is made absolute, and the output defaults to
 * the first panorama's name with .cub. Each refusal (the output over a panorama, a folder as
 * output, a web page that cannot be written) comes before any work. It then reads each panorama's
 * face side, hands an InterruptReport to the interrupt handler, and builds from a PanoramaIni
 * model made in memory, with a progress line on stderr. The web page, when asked for, is written
 * from the finished cube file afterwards.
 */
#include "cli/PanoramaBuild.h"

#include <cstdio>
#include <memory>

#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "cli/InterruptReport.h"
#include "cli/PictureWrite.h"
#include "cli/ProgressLine.h"
#include "cli/WebPictures.h"
#include "cli/WebTour.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/CubeBuilder.h"
#include "pipeline/PanoramaIni.h"
#include "pipeline/ProgressLog.h"
#include "pixel/PixelFormat.h"
#include "platform/FileSystem.h"
#include "platform/Interrupts.h"
#include "projection/EquirectToCube.h"

namespace panomix::cli {
namespace {

// The format codes scanned, both ends included.
constexpr int kFirstFormat = 1;
constexpr int kLastFormat = 15;

}  // namespace

// Keeps, in code order, the formats that can be made from 888 pixels, except the fractal one.
std::vector<std::string> PanoramaFormatNames() {
  std::vector<std::string> names;
  for (CubeFormat format = kFirstFormat; format <= kLastFormat; ++format) {
    // The fractal format is made from 888 pixels but stores none of them.
    if (FormatCanBeMadeFrom(format, kLayout888) && format != kFormatCompressedFractalFIF) {
      names.emplace_back(CubeFormatName(format));
    }
  }
  return names;
}

std::vector<std::string> PanoramaFaceSideNames() {
  std::vector<std::string> names;
  for (const int side : kPanoramaFaceSides)
    names.push_back(std::to_string(side));
  return names;
}

namespace {

// Why the page cannot be written where --web says, told before anything is built; empty
// when it can.
std::string WebPageRefusal(const PanoramaBuildOptions& options, const std::string& cubeFile) {
  // Runs before the build, so a bad --web target costs no build time.
  const std::string& page = options.webPage;
  if (page.empty()) return std::string();
  if (page == kStandardOutputName) {
    return "the web page cannot go to standard output, which names the files written; name "
           "its file with --web";
  }
  // Also compared as absolute paths, since `cubeFile` arrives here already made absolute.
  if (SameFile(page, cubeFile) || MakeAbsolute(page) == cubeFile) {
    return "the web page " + page + " would overwrite the cube file; name another with --web";
  }
  for (const std::string& panorama : options.panoramas) {
    if (SameFile(page, panorama)) {
      return "the web page " + page + " would overwrite the panorama " + panorama +
             "; name another with --web";
    }
  }
  // A folder would only fail when the page is written after the whole build, so it is refused
  // here.
  if (IsFolder(page)) {
    return page + " is a folder; name the web page's file with --web (tour.html)";
  }
  return std::string();
}

int WriteWebPageOf(const std::string& cubeFile, const PanoramaBuildOptions& options) {
  WebTourOptions tour;
  tour.quality = kDefaultWebQuality;
  WebTourReport report;
  std::string why;
  // Reads back the cube file just written, at the default web quality.
  const bool written = ExportWebTour(cubeFile, tour, false, options.webPage, report, why);
  for (const std::string& problem : report.problems)
    std::fprintf(stderr, "%s\n", problem.c_str());
  // Any reported problem fails the step, even when the page was written.
  if (!written || !report.problems.empty()) {
    std::fprintf(stderr, "panomix build: the web page: %s\n",
                 written ? "the cube file just written has problems" : why.c_str());
    return kExitFailed;
  }
  if (!options.quiet) std::printf("wrote %s\n", options.webPage.c_str());
  return kExitOk;
}

}  // namespace

int RunPanoramaBuild(const PanoramaBuildOptions& given) {
  // A copy, because the panorama paths are rewritten as absolute ones.
  PanoramaBuildOptions options = given;
  for (std::string& panorama : options.panoramas)
    panorama = MakeAbsolute(panorama);
  // panoramas[0] needs at least one panorama in `given`.
  const std::string output =
      MakeAbsolute(options.output.empty() ? CubeFilePathFor(options.panoramas[0]) : options.output);
  // Compared after both sides are made absolute, and before anything is built.
  for (const std::string& panorama : options.panoramas) {
    if (SameFile(panorama, output)) {
      std::fprintf(stderr,
                   "panomix build: the cube file %s would overwrite the panorama %s; name "
                   "another file with -o\n",
                   output.c_str(), panorama.c_str());
      return kExitUsage;
    }
  }
  // Caught here, not when the finished cube file cannot take the folder's place.
  if (IsFolder(output)) {
    // The hint names a file inside the folder: with -o /out and a first panorama /p/hall.jpg it
    // suggests -o /out/hall.cub.
    const std::string cube = CubeFilePathFor(options.panoramas[0]);
    std::fprintf(stderr, "panomix build: %s is a folder: name the cube file, e.g. -o %s/%s\n",
                 output.c_str(), output.c_str(), cube.substr(LastSeparator(cube) + 1).c_str());
    return kExitUsage;
  }
  if (const std::string refusal = WebPageRefusal(options, output); !refusal.empty()) {
    std::fprintf(stderr, "panomix build: %s\n", refusal.c_str());
    return kExitUsage;
  }
  std::vector<int> sides;
  std::string why;
  // Each panorama's face side is settled before the build; a panorama that cannot give one fails
  // with kExitFailed, not a usage error.
  if (!ReadPanoramaFaceSides(options.panoramas, options.side, sides, why)) {
    std::fprintf(stderr, "panomix build: %s\n", why.c_str());
    return kExitFailed;
  }
  // Shared, so the handler's lambda keeps the report alive however long the handler holds it.
  const auto interrupted = std::make_shared<InterruptReport>();
  EndCleanlyOnInterrupt([interrupted] { interrupted->Say(); });
  // Registers the progress log beside the output, so an interrupt appends the interrupted line to
  // it.
  interrupted->Started(ProgressLogPathBeside(output));
  ProgressLine line(stderr, !options.quiet);
  // The progress line is handed on only when it is active, so in quiet mode the sink gets null.
  ConsoleStatusSink sink(options.quiet, std::string(), line.Active() ? &line : nullptr, true);
  const PanoramaDefaults defaults{options.format, options.colors, options.side, options.yawDegrees};
  if (!BuildDriverFromModel(PanoramaIniModel(options.panoramas, defaults, sides), output, &sink,
                            options.workers)) {
    return kExitFailed;
  }
  // Clears the progress line on stderr before the result line goes to stdout.
  line.Clear();
  if (!options.quiet) std::printf("wrote %s\n", output.c_str());
  // The web page comes only after the cube file is complete and reported.
  return options.webPage.empty() ? kExitOk : WriteWebPageOf(output, options);
}

}  // namespace panomix::cli
