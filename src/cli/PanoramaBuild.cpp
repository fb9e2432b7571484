#include "cli/PanoramaBuild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/ConsoleStatusSink.h"
#include "image/ImageLoad.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/CubeBuilder.h"
#include "pixel/PixelFormat.h"
#include "platform/FileSystem.h"
#include "platform/Interrupts.h"
#include "projection/EquirectToCube.h"

namespace panomix::cli {
namespace {

constexpr int kMinColors = 2;
constexpr int kMaxColors = 256;
constexpr int kFirstFormat = 1;
constexpr int kLastFormat = 15;

// The same file, reached by any path.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Every tile at the face's full detail: the tile side itself.
std::string FullDetail(int side) {
  const std::string tile = std::to_string(side / 4);
  std::string text = tile;
  for (int t = 1; t < 16; ++t)
    text += "," + tile;
  return text;
}

// The face side of each panorama, from its header; false after printing why one cannot
// be read.
bool ReadFaceSides(const PanoramaBuildOptions& options, std::vector<int>& sides) {
  for (const std::string& panorama : options.panoramas) {
    ImageInfo info;
    ImageLoadError why;
    if (!ProbeImageFile(panorama.c_str(), &info, &why)) {
      std::fprintf(stderr, "panomix build: %s\n", ImageLoadMessage(panorama.c_str(), why).c_str());
      return false;
    }
    sides.push_back(options.side != 0 ? options.side : DefaultFaceSide(info.width));
  }
  return true;
}

}  // namespace

bool IsImageFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  std::uint8_t head[32];
  ssize_t count = 0;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) count = ::read(fd, head, sizeof head);
  ::close(fd);
  if (count <= 0) return false;
  const ImageFormat format = DetectImageFormat({head, static_cast<std::size_t>(count)});
  // A TGA is known by its third byte alone, which in a text file may be a line end ("\n\n\n"
  // starts some INI files); its second byte, the colour-map flag, is 0 or 1, never text.
  if (format == ImageFormat::kTga) return count > 1 && head[1] <= 1;
  return format != ImageFormat::kUnknown;
}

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

std::string PanoramaSpecifier(const PanoramaBuildOptions& options, const std::vector<int>& sides) {
  const std::size_t count = options.panoramas.size();
  std::string text = "[General]\nTotalCubes=" + std::to_string(count) + "\n[Palette_1]\n";
  if (options.colors != 0) text += "NumberOfColors=" + std::to_string(options.colors) + "\n";
  text += "TotalFileSets=" + std::to_string(count) + "\n";
  for (std::size_t i = 0; i < count; ++i) {
    text += "FileSet_" + std::to_string(i + 1) + "=" + options.panoramas[i] + "\n";
  }
  for (std::size_t i = 0; i < count; ++i) {
    text += "[Cube_" + std::to_string(i + 1) + "]\nPanorama=" + options.panoramas[i] +
            "\nFormat=" + options.format + "\nFaceSize=" + std::to_string(sides[i]) + "\n";
    for (int face = 1; face <= 6; ++face) {
      text += "Face" + std::to_string(face) + "Resolution=" + FullDetail(sides[i]) + "\n";
    }
  }
  return text;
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
  std::vector<int> sides;
  if (!ReadFaceSides(options, sides)) return kExitFailed;
  EndCleanlyOnInterrupt();
  ConsoleStatusSink sink(options.quiet);
  std::atomic<int> busy{0};
  if (!BuildDriverFromText(options.panoramas[0], PanoramaSpecifier(options, sides), output, &sink,
                           busy, options.workers)) {
    return kExitFailed;
  }
  if (!options.quiet) std::printf("wrote %s\n", output.c_str());
  return kExitOk;
}

}  // namespace panomix::cli
