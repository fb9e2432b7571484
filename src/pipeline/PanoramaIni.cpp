/*
 * Builds a cube file from 360-degree photos with no INI text. ReadPanoramaFaceSides first checks
 * that each path can be named in a generated cube specifier, probes its header, rejects shapes
 * PhotoProblem refuses and picks each face side. PanoramaIniModel then fills an IniModel as if it
 * had been read from a file: one cube per panorama, with each panorama also a file set of the
 * palette. BuildFromPanoramas runs both steps and hands the model to BuildDriverFromModel.
 * IsImageFile and WhyNamedImageIsNone tell photos from INI files by their content.
 */
#include "pipeline/PanoramaIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "image/ImageLoad.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/CubeSection.h"
#include "platform/FileSystem.h"
#include "platform/StatusSink.h"
#include "projection/EquirectToCube.h"

namespace panomix {
namespace {

// Every tile at the face's full detail: the tile side itself.
std::string FullDetail(int side) {
  // Sixteen copies of a quarter of the side, joined by commas: a side of 1024 gives "256,256,…"
  // with sixteen entries.
  const std::string tile = std::to_string(side / 4);
  std::string text = tile;
  for (int t = 1; t < 16; ++t)
    text += "," + tile;
  return text;
}

// The shortest text that reads back as the same number, whatever the locale.
std::string DegreesText(double degrees) {
  char text[32];
  // Without a format argument, to_chars writes the shortest text that round-trips, and it ignores
  // the locale; 32 characters hold any double written this way.
  const auto written = std::to_chars(text, text + sizeof text, degrees);
  return std::string(text, written.ptr);
}

// Why the cube specifier made in memory cannot name `panorama` (an absolute path) as it
// stands, or "" when it can. Its text cannot hold a line break, it reads every `\` as a
// folder separator, and the palette's file set takes the name as a pattern, which with
// `*`, `?` or letters in another case may match other files as well.
std::string UnwritableName(const std::string& panorama) {
  if (panorama.find('\\') != std::string::npos) {
    return "its path holds a \\, which a cube specifier reads as a folder separator";
  }
  for (const char c : panorama) {
    // The cast keeps bytes of 0x80 and above (UTF-8 letters) from reading as negative and being
    // taken for control characters.
    if (static_cast<unsigned char>(c) < 0x20)
      return "its path holds a line break or another control character";
  }
  // When the path has no separator, the npos + 1 wraps to 0, so the whole path is the name.
  const std::string name = panorama.substr(LastSeparator(panorama) + 1);
  // The path is matched as a pattern; the panorama matches itself under its own name, so only a
  // different file counts against it.
  for (const FoundEntry& entry : FindMatchingEntries(panorama)) {
    if (!entry.isDirectory && entry.name != name) {
      return "as the pattern of the palette's samples its name also matches " + entry.name;
    }
  }
  return "";
}

}  // namespace

std::string PhotoProblem(const ImageInfo& info) {
  const std::string why = PanoramaShapeProblem(info.width, info.height, info.bitsPerPixel);
  if (why.empty()) return "";
  const std::string fix = PanoramaSizeFix(info.width, info.height);
  // For example, "<why>; <fix> and try again", with the middle part dropped when PanoramaSizeFix
  // offers nothing.
  return why + (fix.empty() ? "" : "; " + fix) + " and try again";
}

bool IsImageFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO or device from stalling the open; fstat then limits the read to
  // regular files.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  std::uint8_t head[32];
  ssize_t count = 0;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) count = ::read(fd, head, sizeof head);
  ::close(fd);
  // A failed read (-1), an empty file and a file that is not regular all end here.
  if (count <= 0) return false;
  const ImageFormat format = DetectImageFormat({head, static_cast<std::size_t>(count)});
  // A TGA is known by its third byte alone, which in a text file may be a line end ("\n\n\n"
  // starts some INI files); its second byte, the colour-map flag, is 0 or 1, never text.
  if (format == ImageFormat::kTga) return count > 1 && head[1] <= 1;
  return format != ImageFormat::kUnknown;
}

namespace {

bool NamedAsImage(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t cut = LastSeparator(path);
  // A dot before the last separator belongs to a folder name, as in "a.b/file", so the file has no
  // extension.
  if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* image : {"jpg", "jpeg", "png", "tif", "tiff", "tga"}) {
    if (extension == image) return true;
  }
  return false;
}

}  // namespace

std::string WhyNamedImageIsNone(const std::string& path) {
  // A name that does not claim an image, or a real image, gets ""; only the mismatch is explained.
  if (!NamedAsImage(path) || IsImageFile(path)) return "";
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return path + " cannot be opened: " + std::strerror(errno);
  }
  if (S_ISDIR(status.st_mode)) return path + " is a folder, not an image";
  if (!S_ISREG(status.st_mode)) return path + " is not a regular file, so not an image";
  if (status.st_size == 0) return path + " is empty (0 bytes), not an image";
  return path + " is named as an image but holds no PNG, JPEG, TIFF or TGA image";
}

bool ReadPanoramaFaceSides(const std::vector<std::string>& panoramas, int side,
                           std::vector<int>& sides, std::string& why) {
  for (const std::string& panorama : panoramas) {
    // The name is checked before the header is probed, so an unnamable path fails without being
    // read.
    const std::string problem = UnwritableName(panorama);
    if (!problem.empty()) {
      why = "cannot build from " + panorama + " without an INI file: " + problem +
            "; rename the file and try again";
      return false;
    }
    ImageInfo info;
    ImageLoadError error;
    if (!ProbeImageFile(panorama.c_str(), &info, &error)) {
      why = ImageLoadMessage(panorama.c_str(), error);
      return false;
    }
    if (const std::string problem = PhotoProblem(info); !problem.empty()) {
      why = "cannot build from " + panorama + ": " + problem;
      return false;
    }
    // One side is pushed per panorama, in order; a failure part-way leaves `sides` holding only
    // the earlier ones.
    sides.push_back(side != 0 ? side : DefaultFaceSide(info.width));
  }
  return true;
}

IniModel PanoramaIniModel(const std::vector<std::string>& panoramas,
                          const PanoramaDefaults& defaults, const std::vector<int>& sides) {
  const std::size_t count = panoramas.size();
  IniModel model;
  model.path = panoramas.empty() ? std::string() : panoramas[0];
  model.loaded = true;
  // The count is marked as written, read and unrefused, so the rules see a valid [General].
  model.totalCubes.written = GivenText(std::to_string(count));
  model.totalCubes.value = static_cast<std::int32_t>(count);
  model.totalCubes.read = true;
  model.totalCubes.refusal = NumberRefusal::kNone;
  PaletteModel& palette = model.palette;
  palette.present = true;
  // With defaults.colors at 0 the value is 256, but the key stays unwritten and unread.
  palette.colors.value = 256;
  if (defaults.colors != 0) {
    palette.colors.written = GivenText(std::to_string(defaults.colors));
    palette.colors.value = defaults.colors;
    palette.colors.read = true;
    palette.colors.refusal = NumberRefusal::kNone;
  }
  // One file set per panorama, so their count equals the cube count.
  palette.fileSetCount = model.totalCubes;
  for (const std::string& panorama : panoramas)
    palette.fileSets.push_back(GivenText(panorama));
  for (std::size_t i = 0; i < count; ++i) {
    CubeModel cube;
    cube.index = static_cast<std::int32_t>(i);
    cube.section = CubeSectionName(cube.index);
    cube.present = true;
    cube.panorama = GivenText(panoramas[i]);
    cube.format = GivenText(defaults.format);
    cube.faceSize = GivenText(std::to_string(sides[i]));
    // A yaw of 0 leaves the key unwritten.
    if (defaults.yawDegrees != 0) cube.yaw = GivenText(DegreesText(defaults.yawDegrees));
    for (ModelText& resolution : cube.faceResolution)
      resolution = GivenText(FullDetail(sides[i]));
    // Runs only after every text of the cube is set.
    ReadCubeValues(cube);
    model.cubes.push_back(cube);
    // The cube is copied into `cubes` and then moved into `cubeSectionsInFile`, so both lists hold
    // it.
    model.cubeSectionsInFile.push_back(std::move(cube));
  }
  return model;
}

bool BuildFromPanoramas(const std::vector<std::string>& panoramas, const PanoramaDefaults& defaults,
                        const std::string& outPath, StatusSink* status, int workers) {
  std::vector<int> sides;
  std::string why;
  // The empty check short-circuits, so ReadPanoramaFaceSides runs only with panoramas, and on
  // success `sides` has one entry for each.
  if (panoramas.empty() || !ReadPanoramaFaceSides(panoramas, defaults.side, sides, why)) {
    // With a null status, the failure is only the false return.
    if (status != nullptr) status->ShowErrorAndWait(panoramas.empty() ? "no panorama" : why);
    return false;
  }
  return BuildDriverFromModel(PanoramaIniModel(panoramas, defaults, sides), outPath, status,
                              workers);
}

}  // namespace panomix
