/*
 * Runs the render command. It parses the options into RenderOptions, refuses an output that names
 * the cube file itself, reads the file and reports its problems. It then loads one cube into a
 * ViewCube, renders the requested view into an RGB image and writes that image as a PNG. The same
 * thread count sizes both the renderer and the worker pool that encodes the PNG. A file with
 * problems still yields a picture, with unreadable tiles as checkerboards, but the exit status is
 * still failure.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/CubeFileArgument.h"
#include "cli/PictureWrite.h"
#include "cubefile/CubeFileReader.h"
#include "platform/CpuCount.h"
#include "platform/FileSystem.h"
#include "platform/WorkerPool.h"
#include "view/CubeFaces.h"
#include "view/Render.h"

namespace panomix::cli {
namespace {

// Option identifiers. Each is the .id of one entry in the syntax and the key for looking its value
// up in the parsed arguments.
enum RenderOption { kOutput, kCube, kYaw, kPitch, kFov, kSize, kThreads };

// The upper bound for --threads.
constexpr int kMaxThreads = 256;

// The member defaults are the command's defaults. RenderCommandSyntax also reads width and height
// from here for its help text.
struct RenderOptions {
  std::string input;
  std::string output;
  int cube = 1;
  ViewAngles angles;
  int width = 1280;
  int height = 720;
  int threads = 0;
};

// Every option that is absent keeps the default passed as the fallback. The cube file is the first
// operand, and the syntax asks for exactly one.
RenderOptions OptionsFrom(const ParsedArguments& parsed) {
  RenderOptions options;
  options.input = parsed.operands.front();
  options.output = parsed.Text(kOutput);
  options.cube = static_cast<int>(parsed.Integer(kCube, options.cube));
  options.angles.yaw = parsed.Real(kYaw, options.angles.yaw);
  options.angles.pitch = parsed.Real(kPitch, options.angles.pitch);
  options.angles.fov = parsed.Real(kFov, options.angles.fov);
  // --size is parsed as a pair, width then height, so "640x480" gives integer 640 and second 480.
  if (const OptionValue* size = parsed.Find(kSize)) {
    options.width = static_cast<int>(size->integer);
    options.height = static_cast<int>(size->second);
  }
  // 0 means --threads was not given. RunRenderCommand then substitutes the usable CPU count.
  options.threads = static_cast<int>(parsed.Integer(kThreads, 0));
  return options;
}

// Prints each listed problem on stderr, then how many more the reader counted but did not list.
void ReportProblems(const CubeFileReader& reader) {
  for (const CubeFileProblem& problem : reader.Problems()) {
    std::fprintf(stderr, "%s\n", problem.text.c_str());
  }
  if (reader.UnlistedProblems() > 0) {
    std::fprintf(stderr, "... and %zu more problems not listed\n", reader.UnlistedProblems());
  }
}

}  // namespace

// Built from a default RenderOptions, so the "default WxH" in the --size help always matches the
// values OptionsFrom falls back to.
CommandSyntax RenderCommandSyntax() {
  const RenderOptions defaults;
  CommandSyntax syntax = CommandNamed("render", "write the view from a cube's centre as a picture");
  syntax.forms = {
      {"FILE.cub", "-o", "[--cube]", "[--yaw]", "[--pitch]", "[--fov]", "[--size]", "[--threads]"}};
  syntax.options = {
      {.id = kOutput,
       .shortName = "-o",
       .longName = "--output",
       .argument = "VIEW.png",
       .help = "the picture to write (- for standard output)",
       .rule = PathRule(),
       .noun = "output picture"},
      {.id = kCube,
       .longName = "--cube",
       .argument = "N",
       .help = "the cube to show (default 1)",
       .rule = PositiveRule(),
       .noun = "a cube number"},
      {.id = kYaw,
       .longName = "--yaw",
       .argument = "DEG",
       .help = "{range}, growing to the right; 90 looks at face 4 (default 0: face 1)",
       .rule = RealRule(-kMaxYawDegrees, kMaxYawDegrees),
       .noun = "degrees"},
      {.id = kPitch,
       .longName = "--pitch",
       .argument = "DEG",
       .help = "{range}, growing upward; 90 looks at face 5 (default 0: level)",
       .rule = RealRule(-90, 90),
       .noun = "degrees"},
      {.id = kFov,
       .longName = "--fov",
       .argument = "DEG",
       .help = "the field of view across the picture's width, {range} (default 90)",
       .rule = RealRule(kMinFieldOfView, kMaxFieldOfView),
       .wanted = RenderRefusalText(RenderRefusal::kBadFieldOfView)},
      {.id = kSize,
       .longName = "--size",
       .argument = "WxH",
       .help = "the picture's size in pixels, {range} (default " + std::to_string(defaults.width) +
               "x" + std::to_string(defaults.height) + ")",
       .rule = PairRule('x', 1, kMaxRenderSide),
       .wanted = "give WIDTHxHEIGHT, {range} pixels"},
      {.id = kThreads,
       .longName = "--threads",
       .argument = "N",
       .help = "threads to render with, {range} (default: one per CPU this process may use)",
       .rule = IntegerRule(1, kMaxThreads),
       .noun = "a number of threads"},
  };
  // Exactly one operand: the cube file.
  syntax.operands = {"cube file", 1, 1};
  syntax.description =
      "Writes the view from the centre of one cube as a PNG picture: yaw turns to the right "
      "(90 looks at face 4), pitch up (90 looks at face 5), the field of view spans the "
      "picture's width. The same options give the same bytes, whatever the threads.";
  syntax.examples = "example: panomix render demo/demo.cub -o view.png --cube 2\n";
  return syntax;
}

int RunRenderCommand(const Arguments& args) {
  const CommandSyntax syntax = RenderCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const RenderOptions options = OptionsFrom(parsed);
  // Checked before anything is read, so writing the picture can never overwrite the file it is
  // made from.
  if (SameFile(options.output, options.input)) {
    return UsageError(syntax, options.output + " is the cube file itself, which the picture " +
                                  "would replace; name another file with -o");
  }
  if (!OpensAsCubeFile("render", options.input)) return kExitFailed;
  CubeFileReader reader;
  // The problems are reported whether or not the read succeeded. Only a failed read stops here; a
  // file with problems goes on to render.
  const bool read = reader.ReadFile(options.input);
  ReportProblems(reader);
  if (!read) return kExitFailed;
  // The cube can be missing even when the file was read. The message gives the number of entries
  // in the cube table to help choose another.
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
  // A --threads value of 0 means none was given, so this is where the usable CPU count comes in.
  const int threads = options.threads > 0 ? options.threads : UsableCpuCount();
  RgbImage image;
  const RenderRefusal refusal =
      RenderView(view, options.angles, options.width, options.height, threads, image);
  if (refusal != RenderRefusal::kNone) {
    std::fprintf(stderr, "panomix render: %s\n", RenderRefusalText(refusal));
    return kExitFailed;
  }
  std::string why;
  // The PNG encoder's pool gets the same thread count as the renderer.
  WorkerPool pool(threads);
  if (!WritePngRgb(pool, options.output, image.rgb.data(), image.width, image.height, why)) {
    std::fprintf(stderr, "panomix render: cannot write %s: %s\n", options.output.c_str(),
                 why.c_str());
    return kExitFailed;
  }
  // Checked only after the picture is written, so an invalid file still yields its picture, but
  // the command reports failure.
  if (!reader.Valid()) {
    std::fprintf(stderr,
                 "panomix render: %s is not a valid cube file; tiles that could not be read "
                 "are drawn as checkerboards (panomix inspect lists every problem)\n",
                 options.input.c_str());
    return kExitFailed;
  }
  // As build names what it wrote; a picture on standard output is not to be mixed with words.
  if (options.output != kStandardOutputName) std::printf("wrote %s\n", options.output.c_str());
  return kExitOk;
}

}  // namespace panomix::cli
