#include "cli/PanoramaBuild.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "cli/InterruptReport.h"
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

constexpr int kFirstFormat = 1;
constexpr int kLastFormat = 15;

}  // namespace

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

int RunPanoramaBuild(const PanoramaBuildOptions& given) {
  PanoramaBuildOptions options = given;
  for (std::string& panorama : options.panoramas)
    panorama = MakeAbsolute(panorama);
  const std::string output =
      MakeAbsolute(options.output.empty() ? CubeFilePathFor(options.panoramas[0]) : options.output);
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
    const std::string cube = CubeFilePathFor(options.panoramas[0]);
    std::fprintf(stderr, "panomix build: %s is a folder: name the cube file, e.g. -o %s/%s\n",
                 output.c_str(), output.c_str(), cube.substr(LastSeparator(cube) + 1).c_str());
    return kExitUsage;
  }
  std::vector<int> sides;
  std::string why;
  if (!ReadPanoramaFaceSides(options.panoramas, options.side, sides, why)) {
    std::fprintf(stderr, "panomix build: %s\n", why.c_str());
    return kExitFailed;
  }
  const auto interrupted = std::make_shared<InterruptReport>();
  EndCleanlyOnInterrupt([interrupted] { interrupted->Say(); });
  interrupted->Started(ProgressLogPathBeside(output));
  ConsoleStatusSink sink(options.quiet);
  std::atomic<int> busy{0};
  const PanoramaDefaults defaults{options.format, options.colors, options.side, options.yawDegrees};
  if (!BuildDriverFromSpecifier(PanoramaSpecifier(options.panoramas, defaults, sides), output,
                                &sink, busy, options.workers)) {
    return kExitFailed;
  }
  if (!options.quiet) std::printf("wrote %s\n", output.c_str());
  return kExitOk;
}

}  // namespace panomix::cli
