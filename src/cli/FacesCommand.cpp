#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/Commands.h"
#include "cli/PictureWrite.h"
#include "foundation/CubeGeometry.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "platform/FileSystem.h"
#include "projection/EquirectToCube.h"

namespace panomix::cli {
namespace {

constexpr const char* kFacesUsage =
    "usage: panomix faces PANO -o DIR [--size N] [--yaw DEG] [--format tga|png]\n"
    "Projects an equirectangular panorama (twice as wide as high, longitude across, latitude\n"
    "down) onto the six faces of a cube, DIR/<name>_1.tga to DIR/<name>_6.tga: face 1 looks\n"
    "at the panorama's centre, 2 left, 3 back, 4 right, 5 up and 6 down. Prints the paths\n"
    "and the BasenameTGA line that names the faces in a cube section.\n"
    "  -o DIR          the folder for the faces (created when missing)\n"
    "  --size N        face side: 512, 1024 or 2048; by default the one nearest to the\n"
    "                  panorama's width / pi (by ratio; halfway goes to the larger)\n"
    "  --yaw DEG       the direction that face 1 looks at, in degrees to the right of the\n"
    "                  panorama's centre\n"
    "  --format FORMAT tga (the default) or png\n"
    "example: panomix faces photo.jpg -o faces --size 1024\n";

enum class PictureFormat { kTga, kPng };

struct FacesOptions {
  std::string input;
  std::string folder;
  int side = 0;  // 0: from the panorama's width
  double yawDegrees = 0;
  PictureFormat format = PictureFormat::kTga;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "panomix faces: %s\n%s", message.c_str(), kFacesUsage);
  return kExitUsage;
}

// 0 when the options were read, -1 after --help, else the exit status to end with.
int ReadOptions(const Arguments& args, FacesOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-h" || arg == "--help") {
      std::fputs(kFacesUsage, stdout);
      return -1;
    } else if ((arg == "-o" || arg == "--output") && hasValue) {
      options.folder = args[++i];
    } else if (arg == "--size" && hasValue) {
      if (!ReadFaceSide(args[++i], options.side)) {
        return UsageError("face size " + args[i] +
                          " is not one a cube takes: use 512, 1024 or 2048");
      }
    } else if (arg == "--yaw" && hasValue) {
      if (!ReadDegrees(args[++i], options.yawDegrees)) {
        return UsageError("yaw " + args[i] + " is not a number of degrees");
      }
    } else if (arg == "--format" && hasValue) {
      const std::string& format = args[++i];
      if (format == "tga") {
        options.format = PictureFormat::kTga;
      } else if (format == "png") {
        options.format = PictureFormat::kPng;
      } else {
        return UsageError("unknown picture format " + format + ": use tga or png");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError((hasValue ? "unknown option " : "missing value or unknown option ") + arg);
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      return UsageError("one panorama at a time");
    }
  }
  if (options.input.empty()) return UsageError("no panorama given");
  if (options.folder.empty()) return UsageError("no output folder given (-o DIR)");
  return 0;
}

// The file name without its folder and its last extension.
std::string StemOf(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? std::string("face") : name;
}

bool WriteFace(const std::string& path, const std::uint8_t* rgb, int side, PictureFormat format) {
  std::string why;
  bool written = false;
  if (format == PictureFormat::kPng) {
    written = WritePngRgb(path, rgb, side, side, why);
  } else {
    written = WriteTgaRgb(path, rgb, side, side, why);
  }
  if (!written) {
    std::fprintf(stderr, "panomix faces: cannot write %s: %s\n", path.c_str(), why.c_str());
  }
  return written;
}

struct PanoramaHolder {
  TgaImage* image = nullptr;
  ~PanoramaHolder() { TgaFree(image); }
};

}  // namespace

int RunFacesCommand(const Arguments& args) {
  FacesOptions options;
  if (const int status = ReadOptions(args, options); status != 0) {
    return status < 0 ? kExitOk : status;
  }
  std::fprintf(stderr, "Reading %s...\n", options.input.c_str());
  PanoramaHolder panorama;
  ImageLoadError loadError;
  panorama.image = LoadImageFile(options.input.c_str(), nullptr, &loadError);
  if (panorama.image == nullptr) {
    std::fprintf(stderr, "panomix faces: cannot read %s: %s\n", options.input.c_str(),
                 loadError.reason.c_str());
    return kExitFailed;
  }
  const TgaImage& image = *panorama.image;
  if (image.bitsPerPixel == 16) {
    std::fprintf(stderr,
                 "panomix faces: cannot project %s: a 16-bit TGA panorama is not supported; "
                 "save it with 24 or 32 bits\n",
                 options.input.c_str());
    return kExitFailed;
  }
  std::string why;
  if (!CheckPanoramaSize(image.width, image.height, why)) {
    std::fprintf(stderr, "panomix faces: cannot project %s: %s\n", options.input.c_str(),
                 why.c_str());
    return kExitFailed;
  }
  ProjectionOptions projection;
  projection.side = options.side != 0 ? options.side : DefaultFaceSide(image.width);
  projection.yawRadians = options.yawDegrees * kPi / 180;
  const PanoramaView view{image.pixels, image.width, image.height,
                          static_cast<std::size_t>(image.width) * 3, 3};
  std::fprintf(stderr, "Projecting %dx%d pixels onto six faces of %d pixels...\n", image.width,
               image.height, projection.side);
  CubeFaces faces;
  if (!ProjectToFaces(view, projection, faces, why)) {
    std::fprintf(stderr, "panomix faces: cannot project %s: %s\n", options.input.c_str(),
                 why.c_str());
    return kExitFailed;
  }
  TgaFree(panorama.image);
  panorama.image = nullptr;

  if (std::string reason; !MakeFolder(options.folder, reason)) {
    std::fprintf(stderr, "panomix faces: cannot create %s: %s\n", options.folder.c_str(),
                 reason.c_str());
    return kExitFailed;
  }
  const std::string extension = options.format == PictureFormat::kPng ? ".png" : ".tga";
  const std::string prefix = options.folder + "/" + StemOf(options.input) + "_";
  for (int face = 1; face <= 6; ++face) {
    const std::string path = prefix + std::to_string(face) + extension;
    if (!WriteFace(path, faces.rgb[face - 1].data(), faces.side, options.format)) {
      return kExitFailed;
    }
    std::printf("%s\n", path.c_str());
  }
  std::printf("BasenameTGA=%s*%s\n", MakeAbsolute(prefix).c_str(), extension.c_str());
  return kExitOk;
}

}  // namespace panomix::cli
