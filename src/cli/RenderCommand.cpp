#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/Commands.h"
#include "cli/CubeFileArgument.h"
#include "cli/PictureWrite.h"
#include "cubefile/CubeFileReader.h"
#include "platform/FileSystem.h"
#include "view/CubeFaces.h"
#include "view/Render.h"

namespace panomix::cli {
namespace {

constexpr const char* kRenderUsage =
    "usage: panomix render FILE.cub -o VIEW.png [--cube N] [--yaw DEG] [--pitch DEG]\n"
    "                      [--fov DEG] [--size WxH] [--threads N]\n"
    "Writes the view from the centre of one cube as a PNG picture: yaw turns to the right\n"
    "(90 looks at face 4), pitch up (90 looks at face 5), the field of view spans the\n"
    "picture's width. The same options give the same bytes, whatever the threads.\n"
    "  -o VIEW.png      the picture to write\n"
    "  --cube N         the cube to show (default 1)\n"
    "  --yaw DEG        -360 to 360 (default 0: face 1)\n"
    "  --pitch DEG      -90 to 90 (default 0: level)\n"
    "  --fov DEG        1 to 170 (default 90)\n"
    "  --size WxH       the picture's size in pixels (default 1280x720)\n"
    "  --threads N      threads to render with (default: one per processor)\n"
    "example: panomix render demo/demo.cub -o view.png --cube 2\n";

struct RenderOptions {
  std::string input;
  std::string output;
  int cube = 1;
  ViewAngles angles;
  int width = 1280;
  int height = 720;
  int threads = 0;
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "panomix render: %s\n%s", what.c_str(), kRenderUsage);
  return kExitUsage;
}

// A whole word as a finite number within [low, high].
bool ParseNumber(const std::string& text, double low, double high, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

bool ParseCount(const std::string& text, int low, int high, int& value) {
  double parsed = 0;
  if (!ParseNumber(text, low, high, parsed) || parsed != std::floor(parsed)) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  return x != std::string::npos && ParseCount(text.substr(0, x), 1, kMaxRenderSide, width) &&
         ParseCount(text.substr(x + 1), 1, kMaxRenderSide, height);
}

// 0 when the options were read, -1 after --help, else the exit status to end with.
int ReadOptions(const Arguments& args, RenderOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    const std::string value = hasValue ? args[i + 1] : std::string();
    bool good = true;
    std::string wanted;  // what the option takes, said when its value is refused
    if (arg == "-h" || arg == "--help") {
      std::fputs(kRenderUsage, stdout);
      return -1;
    } else if (arg.size() > 1 && arg[0] == '-' && !hasValue) {
      return UsageError("missing value or unknown option " + arg);
    } else if (arg == "-o" || arg == "--output") {
      options.output = value;
    } else if (arg == "--cube") {
      good = ParseCount(value, 1, 1 << 30, options.cube);
      wanted = "give a cube number from 1 up";
    } else if (arg == "--yaw") {
      good = ParseNumber(value, -360, 360, options.angles.yaw);
      wanted = "give degrees from -360 to 360";
    } else if (arg == "--pitch") {
      good = ParseNumber(value, -90, 90, options.angles.pitch);
      wanted = "give degrees from -90 to 90";
    } else if (arg == "--fov") {
      good = ParseNumber(value, kMinFieldOfView, kMaxFieldOfView, options.angles.fov);
      wanted = RenderRefusalText(RenderRefusal::kBadFieldOfView);
    } else if (arg == "--size") {
      good = ParseSize(value, options.width, options.height);
      wanted = "give WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxRenderSide) + " pixels";
    } else if (arg == "--threads") {
      good = ParseCount(value, 1, 256, options.threads);
      wanted = "give 1 to 256 threads";
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else if (options.input.empty()) {
      options.input = arg;
      continue;
    } else {
      return UsageError("one cube file at a time");
    }
    if (!good) return UsageError("bad value " + value + " for " + arg + ": " + wanted);
    ++i;
  }
  if (options.input.empty()) return UsageError("no cube file given");
  if (options.output.empty()) return UsageError("no output picture given (-o VIEW.png)");
  if (SameFile(options.output, options.input)) {
    return UsageError(options.output + " is the cube file itself, which the picture would " +
                      "replace; name another file with -o");
  }
  return 0;
}

void ReportProblems(const CubeFileReader& reader) {
  for (const CubeFileProblem& problem : reader.Problems()) {
    std::fprintf(stderr, "%s\n", problem.text.c_str());
  }
  if (reader.UnlistedProblems() > 0) {
    std::fprintf(stderr, "... and %zu more problems not listed\n", reader.UnlistedProblems());
  }
}

}  // namespace

int RunRenderCommand(const Arguments& args) {
  RenderOptions options;
  if (const int status = ReadOptions(args, options); status != 0) {
    return status < 0 ? kExitOk : status;
  }
  if (!OpensAsCubeFile("render", options.input)) return kExitFailed;
  CubeFileReader reader;
  const bool read = reader.ReadFile(options.input);
  ReportProblems(reader);
  if (!read) return kExitFailed;
  const CubeFileCube* cube = reader.FindCube(options.cube);
  if (cube == nullptr) {
    std::fprintf(stderr,
                 "panomix render: %s has no readable cube %d (its cube table lists %zu); "
                 "choose another with --cube\n",
                 options.input.c_str(), options.cube, reader.CubeOffsets().size());
    return kExitFailed;
  }
  ViewCube view;
  LoadViewCube(reader, *cube, view);
  const int threads = options.threads > 0
                          ? options.threads
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  RgbImage image;
  const RenderRefusal refusal =
      RenderView(view, options.angles, options.width, options.height, threads, image);
  if (refusal != RenderRefusal::kNone) {
    std::fprintf(stderr, "panomix render: %s\n", RenderRefusalText(refusal));
    return kExitFailed;
  }
  std::string why;
  if (!WritePngRgb(options.output, image.rgb.data(), image.width, image.height, why)) {
    std::fprintf(stderr, "panomix render: cannot write %s: %s\n", options.output.c_str(),
                 why.c_str());
    return kExitFailed;
  }
  if (!reader.Valid()) {
    std::fprintf(stderr,
                 "panomix render: %s is not a valid cube file; tiles that could not be read "
                 "are drawn as checkerboards (panomix inspect lists every problem)\n",
                 options.input.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace panomix::cli
