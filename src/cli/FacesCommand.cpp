/*
 * Runs the faces command. It loads one equirectangular picture, projects it onto six square cube
 * faces at a given or derived side and yaw, writes them in parallel into the output folder, and
 * prints each path and then a BasenameTGA line. Paths and that line go to stdout, while messages
 * and the progress line go to stderr. PanoramaHolder frees the loaded picture on every early
 * return, and the picture is freed right after projection, before the faces are written. Any
 * failure to read, project, create the folder or write returns kExitFailed.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/PanoramaBuild.h"
#include "cli/PictureWrite.h"
#include "cli/ProgressLine.h"
#include "foundation/CubeGeometry.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "pipeline/PanoramaIni.h"
#include "platform/FileSystem.h"
#include "platform/WorkerPool.h"
#include "projection/EquirectToCube.h"

namespace panomix::cli {
namespace {

enum FacesOption { kOutput, kSize, kYaw, kFormat };

struct FacesOptions {
  std::string input;
  std::string folder;
  int side = 0;  // 0: from the panorama's width
  double yawDegrees = 0;
  PictureFormat format = PictureFormat::kTga;
};

FacesOptions OptionsFrom(const ParsedArguments& parsed) {
  FacesOptions options;
  options.input = parsed.operands.front();
  options.folder = parsed.Text(kOutput);
  // --size is a choice, so its integer is an index into kPanoramaFaceSides, not the side itself.
  if (const OptionValue* size = parsed.Find(kSize)) {
    options.side = kPanoramaFaceSides[size->integer];
  }
  // The rule holds yaw within -360 to 360; 0 keeps face 1 on the panorama's centre.
  options.yawDegrees = parsed.Real(kYaw, 0);
  options.format = static_cast<PictureFormat>(
      parsed.Integer(kFormat, static_cast<std::int64_t>(PictureFormat::kTga)));
  return options;
}

// The file name without its folder and its last extension.
std::string StemOf(const std::string& path) {
  // A path with no separator is taken whole as the name.
  const std::size_t separator = LastSeparator(path);
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  const std::size_t dot = name.rfind('.');
  // dot > 0 keeps a name whose only dot comes first, such as .pano, whole; photo.final.jpg gives
  // photo.final.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // A name that comes out empty, as from a path ending in a separator, becomes face.
  return name.empty() ? std::string("face") : name;
}

struct PanoramaHolder {
  TgaImage* image = nullptr;
  ~PanoramaHolder() { TgaFree(image); }
};

}  // namespace

CommandSyntax FacesCommandSyntax() {
  CommandSyntax syntax = CommandNamed("faces", "project a 360-degree panorama onto six faces");
  syntax.forms = {{"PANO", "-o", "[--size]", "[--yaw]", "[--format]"}};
  syntax.options = {
      {.id = kOutput,
       .shortName = "-o",
       .longName = "--output",
       .argument = "DIR",
       .help = "the folder for the faces (created when missing)",
       .rule = PathRule(),
       .noun = "output folder"},
      {.id = kSize,
       .longName = "--size",
       .argument = "N",
       .help = "face side, {range}; by default the one nearest to the panorama's width / pi "
               "(by ratio; halfway goes to the larger)",
       .rule = ChoiceRule(PanoramaFaceSideNames())},
      {.id = kYaw,
       .longName = "--yaw",
       .argument = "DEG",
       .help = "the direction that face 1 looks at, in degrees to the right of the panorama's "
               "centre, {range} (default 0)",
       .rule = RealRule(-kMaxYawDegrees, kMaxYawDegrees),
       .noun = "degrees"},
      {.id = kFormat,
       .longName = "--format",
       .help = "the faces' format, {range} (default tga)",
       .rule = ChoiceRule(PictureFormatNames())},
  };
  syntax.operands = {"panorama", 1, 1};
  syntax.description =
      "Projects an equirectangular panorama (twice as wide as high, longitude across, latitude "
      "down) onto the six faces of a cube, DIR/<name>_1.tga to DIR/<name>_6.tga: face 1 looks "
      "at the panorama's centre, 2 left, 3 back, 4 right, 5 up and 6 down. Prints the paths "
      "and the BasenameTGA line that names the faces in a cube section; whatever its name "
      "says, BasenameTGA takes faces of any image type (PNG, JPEG, TIFF or TGA).";
  syntax.examples = "example: panomix faces photo.jpg -o faces --size 1024\n";
  return syntax;
}

int RunFacesCommand(const Arguments& args) {
  const CommandSyntax syntax = FacesCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const FacesOptions options = OptionsFrom(parsed);
  // Steps weighed by their share of the time: reading, projecting, writing.
  ProgressLine progress(stderr, true);
  progress.Printf("Reading %s...\n", options.input.c_str());
  progress.Begin("Reading " + options.input);
  PanoramaHolder panorama;
  ImageLoadError loadError;
  // A panorama that cannot be projected is refused from its header, before its decode.
  ImageLoadLimits limits;
  limits.shapeCheck = PhotoProblem;
  panorama.image = LoadImageFile(options.input.c_str(), nullptr, &loadError, limits);
  if (panorama.image == nullptr) {
    // The error kind chooses the verb: cannot project for a refused shape, cannot read for any
    // other failure.
    const bool shape = loadError.kind == ImageLoadErrorKind::kShapeRefused;
    progress.Printf("panomix faces: cannot %s %s: %s\n", shape ? "project" : "read",
                    options.input.c_str(), loadError.reason.c_str());
    return kExitFailed;
  }
  const TgaImage& image = *panorama.image;
  std::string why;
  ProjectionOptions projection;
  // Without --size the side comes from the width through DefaultFaceSide, which the --size help
  // describes as the side nearest to width / pi.
  projection.side = options.side != 0 ? options.side : DefaultFaceSide(image.width);
  // Degrees to radians: --yaw 90 gives pi/2.
  projection.yawRadians = options.yawDegrees * kPi / 180;
  // The view reads packed three-byte pixels, with rows width * 3 bytes apart.
  const PanoramaView view{image.pixels, image.width, image.height,
                          static_cast<std::size_t>(image.width) * 3, 3};
  progress.Printf("Projecting %dx%d pixels onto six faces of %d pixels...\n", image.width,
                  image.height, projection.side);
  progress.Show("Projecting onto six faces", 0.45);
  CubeFaces faces;
  if (!ProjectToFaces(view, projection, faces, why)) {
    progress.Printf("panomix faces: cannot project %s: %s\n", options.input.c_str(), why.c_str());
    return kExitFailed;
  }
  // Once projected, the faces hold their own pixels, so the panorama is freed before writing and
  // the two are not both kept. Setting the pointer to null stops the holder from freeing it again.
  TgaFree(panorama.image);
  panorama.image = nullptr;

  if (std::string reason; !MakeFolder(options.folder, reason)) {
    progress.Printf("panomix faces: cannot create %s: %s\n", options.folder.c_str(),
                    reason.c_str());
    return kExitFailed;
  }
  const std::string extension = Extension(options.format);
  // Faces are named <stem>_1 to <stem>_6: for photo.jpg with -o faces and tga, face 3 is
  // faces/photo_3.tga.
  const std::string prefix = options.folder + "/" + StemOf(options.input) + "_";
  std::vector<PictureFile> files;
  for (int face = 1; face <= 6; ++face) {
    files.push_back({prefix + std::to_string(face) + extension, faces.rgb[face - 1].data(),
                     faces.side, faces.side});
  }
  bool allWritten = true;
  progress.Show("Writing the faces", 0.8);
  WorkerPool pool(DefaultWorkerCount());
  // On a write failure the callback returns false. Otherwise it clears the progress line before
  // printing the path, so the two streams do not share a terminal line, and moves the line from
  // 0.8 toward 1.0 by one sixth per face.
  WritePictures(pool, options.format, files, [&](std::size_t index, const std::string& reason) {
    const char* path = files[index].path.c_str();
    if (!reason.empty()) {
      progress.Printf("panomix faces: cannot write %s: %s\n", path, reason.c_str());
      allWritten = false;
      return false;
    }
    progress.Clear();
    std::printf("%s\n", path);
    // stdout is flushed while the progress line is active, so each path appears before the line is
    // drawn again.
    if (progress.Active()) std::fflush(stdout);
    progress.Show("Writing the faces", 0.8 + 0.2 * static_cast<double>(index + 1) / 6);
    return true;
  });
  if (!allWritten) return kExitFailed;
  progress.Clear();
  // The key's name is older than the faces it reads; a PNG face would look refused.
  progress.Printf(
      "The line below names these faces in a cube section: BasenameTGA= takes faces "
      "of any image type it reads (PNG, JPEG, TIFF or TGA), whatever its name says.\n");
  // The prefix is made absolute and the face number becomes '*', so the line names all six faces
  // from any working folder.
  std::printf("BasenameTGA=%s*%s\n", MakeAbsolute(prefix).c_str(), extension.c_str());
  return kExitOk;
}

}  // namespace panomix::cli
