#include "cli/PanoramaBuild.h"

#include <atomic>
#include <charconv>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/CubeBuilder.h"
#include "pipeline/PanoramaIni.h"
#include "pixel/PixelFormat.h"
#include "platform/FileSystem.h"
#include "platform/Interrupts.h"

namespace panomix::cli {
namespace {

constexpr int kMinColors = 2;
constexpr int kMaxColors = 256;
constexpr int kFirstFormat = 1;
constexpr int kLastFormat = 15;

}  // namespace

bool ReadColorCount(const std::string& text, int& colors) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < kMinColors || value > kMaxColors) {
    return false;
  }
  colors = value;
  return true;
}

bool IsPanoramaFormat(const std::string& name) {
  const CubeFormat format = CubeFormatFromName(name.c_str());
  return format != kFormatNone && FormatCanBeMadeFrom(format, kLayout888);
}

std::string PanoramaFormatList() {
  std::string list;
  for (CubeFormat format = kFirstFormat; format <= kLastFormat; ++format) {
    if (!FormatCanBeMadeFrom(format, kLayout888)) continue;
    if (!list.empty()) list += ", ";
    list += CubeFormatName(format);
  }
  return list;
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
  EndCleanlyOnInterrupt();
  ConsoleStatusSink sink(options.quiet);
  std::atomic<int> busy{0};
  const PanoramaDefaults defaults{options.format, options.colors, options.side};
  if (!BuildDriverFromText(options.panoramas[0],
                           PanoramaIniText(options.panoramas, defaults, sides), output, &sink, busy,
                           options.workers)) {
    return kExitFailed;
  }
  if (!options.quiet) std::printf("wrote %s\n", output.c_str());
  return kExitOk;
}

}  // namespace panomix::cli
