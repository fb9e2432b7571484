#include "pipeline/CubeBuilder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cubefile/Cube.h"
#include "foundation/CubeGeometry.h"
#include "foundation/IniKeys.h"
#include "foundation/MessageBuffer.h"
#include "foundation/Ref.h"
#include "foundation/Text.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "image/TgaMemory.h"
#include "pipeline/BuildContext.h"
#include "pipeline/CubeSection.h"
#include "pipeline/FaceAssembly.h"
#include "pipeline/Tiling.h"
#include "pipeline/TilingScratch.h"
#include "pixel/PixelFormat.h"
#include "projection/EquirectToCube.h"

namespace panomix {
namespace {

constexpr int kFaces = kFacesPerCube;
// Faces that come without tile borders, and get them from EnlargeFace.
constexpr int kBorderlessWidths[] = {1016, 504};
constexpr int kBorderBlocks = 4;
// The most bytes the six loaded faces of one cube may take, checked from their headers
// before any is decoded: six faces of 4096 x 4096 pixels with alpha (384 MiB). No tile is
// stored at more than 512 x 512, so 2048-pixel faces already give every tile its full
// detail; twice that side is room for faces made larger than needed, while a forged or
// mistaken header (five 16384-pixel faces are 8 MB of run-length files) is refused before
// it costs gigabytes.
constexpr std::uint64_t kMaxFaceBytes = std::uint64_t{6} * 4096 * 4096 * 4;

bool IsNone(const std::string& text) {
  return EqualsIgnoreCase(text, "NONE");
}

// The six faces of one cube, freed together.
struct Faces {
  TgaImage* face[kFaces] = {};
  ~Faces() {
    for (TgaImage* f : face)
      TgaFree(f);
  }
};

struct PanoramaImage {
  TgaImage* record = nullptr;
  ~PanoramaImage() { Release(); }
  void Release() {
    TgaFree(record);
    record = nullptr;
  }
};

PixelLayout FaceLayout(const TgaImage& face) {
  return face.bitsPerPixel == 16 ? kLayout555 : kLayout888;
}

bool IsBorderless(int width) {
  for (int w : kBorderlessWidths) {
    if (width == w) return true;
  }
  return false;
}

bool EnlargeIfBorderless(TgaImage* face) {
  if (face->width != face->height || !IsBorderless(face->width)) return true;
  return EnlargeFace(face, kBorderBlocks) != 0;
}

// The header of the record a face becomes once loaded and, when borderless, enlarged.
TgaImage ShapeOnceLoaded(const ImageInfo& info) {
  TgaImage shape;
  shape.width = static_cast<std::int16_t>(info.width);
  shape.height = static_cast<std::int16_t>(info.height);
  shape.bitsPerPixel = static_cast<std::uint8_t>(info.bitsPerPixel);
  if (shape.width == shape.height && IsBorderless(shape.width)) {
    shape.width = shape.height = static_cast<std::int16_t>(shape.width + 2 * kBorderBlocks);
  }
  return shape;
}

// The bytes a loaded face holds: its pixel plane, and its alpha plane at 32 bits.
std::uint64_t LoadedBytes(const TgaImage& face) {
  const std::uint64_t pixels = std::uint64_t(face.width) * std::uint64_t(face.height);
  return pixels * (FacePixelSize(face) + (face.bitsPerPixel == 32 ? 1 : 0));
}

class SectionReader {
 public:
  SectionReader(BuildContext& context, const char* section)
      : context_(context),
        iniPath_(context.iniPath),
        section_(section),
        message_(context.message) {}

  Cube* Build(ColorMap& colorMap);

 private:
  std::string Text(const char* key) const { return context_.ini.GetString(section_, key, "none"); }
  bool ProjectPanorama(const std::string& panorama, CubeFormat format, const char* formatName,
                       Faces& faces);
  bool ReadProjectionOptions(ProjectionOptions& options);
  bool TakeProjectedFaces(CubeFaces& projected, Faces& faces);
  bool ReadFaces(const std::string& nameTemplate, std::size_t wildcard, CubeFormat format,
                 const char* formatName, Faces& faces);
  bool LoadFaces(const std::string paths[kFaces], const std::string resolved[kFaces], Faces& faces);
  void ReportFaceRefusal(int face, const std::string& path, TgaRefusal why, int error);
  void ReportLoadError(int face, const std::string& path, const ImageLoadError& why);
  bool CheckFaces(const TgaImage* const faces[kFaces], CubeFormat format, const char* formatName);
  bool CheckFaceBytes(const TgaImage* const faces[kFaces]);
  bool ReadResolutions(const Faces& faces, FaceResolution resolutions[kFaces]);
  bool TileFaces(Cube& cube, const Faces& faces, const FaceResolution resolutions[kFaces],
                 const ColorMap& colorMap);

  BuildContext& context_;
  const std::string& iniPath_;
  std::string section_;
  MessageBuffer& message_;
};

Cube* SectionReader::Build(ColorMap& colorMap) {
  const char* ini = iniPath_.c_str();
  const char* section = section_.c_str();
  if (!context_.ini.Loaded()) {
    message_.Format("cannot open %s", ini);
    return nullptr;
  }
  const std::string basename = Text("BasenameTGA");
  const std::string panorama = Text("Panorama");
  if (IsNone(basename) && IsNone(panorama)) {
    message_.Format("cannot find %s in section %s in file %s", "BasenameTGA", section, ini);
    return nullptr;
  }
  if (!IsNone(basename) && !IsNone(panorama)) {
    message_.Format(
        "section %s in file %s names both %s and %s: keep BasenameTGA for six face files or "
        "Panorama for one panorama",
        section, ini, "BasenameTGA", "Panorama");
    return nullptr;
  }
  const std::string formatName = Text("Format");
  if (IsNone(formatName)) {
    message_.Format("cannot find %s in section %s in file %s", "Format", section, ini);
    return nullptr;
  }
  const CubeFormat format = CubeFormatFromName(formatName.c_str());
  if (format == kFormatNone) {
    message_.Format("%s (%s) in section %s in file %s is not a storage format", "Format",
                    formatName.c_str(), section, ini);
    return nullptr;
  }
  float camera[9];
  for (int i = 0; i < 9; ++i) {
    camera[i] =
        static_cast<float>(ReadCubeNumber(context_.ini, section_, ini_keys::kCameraKeys[i].name,
                                          ini_keys::kCameraKeys[i].defaultValue));
  }
  const std::size_t wildcard = basename.rfind('*');
  if (IsNone(panorama) && wildcard == std::string::npos) {
    message_.Format("no wildcard character in %s (%s) in section %s in file %s", "BasenameTGA",
                    basename.c_str(), section, ini);
    return nullptr;
  }

  const Vector3 position{camera[0], camera[1], camera[2]};
  const Vector3 orientation{camera[3], camera[4], camera[5]};
  const Vector3 up{camera[6], camera[7], camera[8]};
  Ref<Cube> cube(new Cube(&position, &orientation, &up, format, 0));
  if (cube == nullptr) {
    message_.Format("cannot allocate the cube of section %s", section);
    return nullptr;
  }

  Faces faces;
  FaceResolution resolutions[kFaces];
  const bool read = IsNone(panorama)
                        ? ReadFaces(basename, wildcard, format, formatName.c_str(), faces)
                        : ProjectPanorama(panorama, format, formatName.c_str(), faces);
  if (!read || !ReadResolutions(faces, resolutions)) {
    return nullptr;
  }
  StitchSeams(faces.face);
  if (!TileFaces(*cube, faces, resolutions, colorMap)) return nullptr;
  return cube.release();
}

void SectionReader::ReportFaceRefusal(int face, const std::string& path, TgaRefusal why,
                                      int error) {
  // A missing face keeps its short message; any other failure to open names the
  // system's reason (a face that cannot be read for want of permission, say).
  if (why == TgaRefusal::kCannotOpen && error != ENOENT && error != 0) {
    message_.Format("cannot load face %d from %s: %s: %s", face, path.c_str(), TgaRefusalText(why),
                    std::strerror(error));
    return;
  }
  message_.Format("cannot load face %d from %s: %s", face, path.c_str(), TgaRefusalText(why));
}

// The true-colour TGA reader's refusals keep the words they have always had; the other
// decoders name the file, their reason and what to do.
void SectionReader::ReportLoadError(int face, const std::string& path, const ImageLoadError& why) {
  if (why.tgaRefusal != TgaRefusal::kNone) {
    ReportFaceRefusal(face, path, why.tgaRefusal, why.systemError);
    return;
  }
  message_.Format("cannot load face %d of section %s: %s", face, section_.c_str(),
                  ImageLoadMessage(path.c_str(), why).c_str());
}

// Every face's header is read and the six checked together before any face is decoded,
// so that faces that cannot make a cube are refused without decoding gigabytes first.
bool SectionReader::ReadFaces(const std::string& nameTemplate, std::size_t wildcard,
                              CubeFormat format, const char* formatName, Faces& faces) {
  std::string paths[kFaces];
  std::string resolved[kFaces];
  TgaImage shapes[kFaces];
  for (int i = 0; i < kFaces; ++i) {
    paths[i] = nameTemplate;
    paths[i][wildcard] = static_cast<char>('1' + i);
    resolved[i] = context_.Resolve(paths[i]);
    ImageInfo info;
    ImageLoadError why;
    if (!ProbeImageOrTgaFile(resolved[i].c_str(), &info, &why)) {
      ReportLoadError(i + 1, paths[i], why);
      return false;
    }
    shapes[i] = ShapeOnceLoaded(info);
  }
  const TgaImage* headers[kFaces];
  for (int i = 0; i < kFaces; ++i)
    headers[i] = &shapes[i];
  if (!CheckFaces(headers, format, formatName) || !CheckFaceBytes(headers)) return false;
  // The files are read again: what they hold now is checked as their headers were.
  return LoadFaces(paths, resolved, faces) && CheckFaces(faces.face, format, formatName);
}

// FaceSize stays 0 when not given: the panorama's width chooses it.
bool SectionReader::ReadProjectionOptions(ProjectionOptions& options) {
  const char* ini = iniPath_.c_str();
  const char* section = section_.c_str();
  const std::string side = Text("FaceSize");
  options.side = 0;
  if (!IsNone(side) && !ReadFaceSide(side, options.side)) {
    message_.Format("%s (%s) in section %s in file %s is not a face size: use 512, 1024 or 2048",
                    "FaceSize", side.c_str(), section, ini);
    return false;
  }
  const std::string yaw = Text("Yaw");
  double degrees = 0;
  if (!IsNone(yaw) && !ReadDegrees(yaw, degrees)) {
    message_.Format(
        "%s (%s) in section %s in file %s is not a number of degrees: write e.g. Yaw=90 to "
        "turn face 1 a quarter turn to the right",
        "Yaw", yaw.c_str(), section, ini);
    return false;
  }
  options.grid = FaceGrid::kTiled;
  options.yawRadians = degrees * kPi / 180;
  options.workers = context_.pool.Workers();
  return true;
}

// The projected faces become records as loaded faces are, each plane freed as it is copied.
bool SectionReader::TakeProjectedFaces(CubeFaces& projected, Faces& faces) {
  const std::size_t bytes = static_cast<std::size_t>(projected.side) * projected.side * 3;
  for (int i = 0; i < kFaces; ++i) {
    void* memory = TgaAllocate(sizeof(TgaImage));
    if (memory == nullptr) return false;
    TgaImage* face = new (memory) TgaImage{};
    faces.face[i] = face;
    face->pixels = static_cast<std::uint8_t*>(TgaAllocate(bytes));
    if (face->pixels == nullptr) return false;
    std::memcpy(face->pixels, projected.rgb[i].data(), bytes);
    std::vector<std::uint8_t>().swap(projected.rgb[i]);
    face->pixelCapacity = static_cast<std::uint32_t>(bytes);
    face->imageType = 2;
    face->width = face->height = static_cast<std::int16_t>(projected.side);
    face->bitsPerPixel = 24;
    face->descriptor = 0x20;
  }
  return true;
}

// The faces are projected in memory and then take the path of faces loaded from files.
bool SectionReader::ProjectPanorama(const std::string& panorama, CubeFormat format,
                                    const char* formatName, Faces& faces) {
  const char* ini = iniPath_.c_str();
  const char* section = section_.c_str();
  if (panorama.empty()) {
    // The INI's own folder would be taken for the file, and refused as a folder.
    message_.Format("%s in section %s in file %s names no file: write e.g. Panorama=photo.jpg",
                    "Panorama", section, ini);
    return false;
  }
  ProjectionOptions options;
  if (!ReadProjectionOptions(options)) return false;
  ImageLoadError why;
  // A panorama that cannot be projected is refused from its header, before its decode.
  ImageLoadLimits limits;
  limits.shapeCheck = [](const ImageInfo& shape) {
    return PanoramaShapeProblem(shape.width, shape.height, shape.bitsPerPixel);
  };
  PanoramaImage image{LoadImageFile(context_.Resolve(panorama).c_str(), nullptr, &why, limits)};
  std::string problem;
  if (image.record == nullptr && why.kind == ImageLoadErrorKind::kShapeRefused) {
    problem = why.reason;
  } else if (image.record == nullptr) {
    message_.Format("cannot load %s (%s) in section %s in file %s: %s", "Panorama",
                    panorama.c_str(), section, ini,
                    ImageLoadMessage(panorama.c_str(), why).c_str());
    return false;
  }
  CubeFaces projected;
  if (problem.empty()) {
    const TgaImage& pixels = *image.record;
    if (options.side == 0) options.side = DefaultFaceSide(pixels.width);
    const PanoramaView view{pixels.pixels, pixels.width, pixels.height,
                            static_cast<std::size_t>(pixels.width) * 3, 3};
    if (!ProjectToFaces(view, options, projected, problem) && problem.empty()) {
      problem = "out of memory";
    }
  }
  if (!problem.empty()) {
    message_.Format("cannot project %s (%s) in section %s in file %s: %s", "Panorama",
                    panorama.c_str(), section, ini, problem.c_str());
    return false;
  }
  image.Release();
  if (!TakeProjectedFaces(projected, faces)) {
    message_.Format("cannot hold the faces of section %s: out of memory", section);
    return false;
  }
  for (int i = 0; i < kFaces; ++i) {
    if (!EnlargeIfBorderless(faces.face[i])) {
      message_.Format("cannot enlarge face %d of section %s: out of memory", i + 1, section);
      return false;
    }
  }
  return CheckFaces(faces.face, format, formatName) && CheckFaceBytes(faces.face);
}

bool SectionReader::CheckFaceBytes(const TgaImage* const faces[kFaces]) {
  std::uint64_t total = 0;
  for (int i = 0; i < kFaces; ++i)
    total += LoadedBytes(*faces[i]);
  if (total <= kMaxFaceBytes) return true;
  message_.Format(
      "the faces of section %s would take %llu bytes once loaded, more than the %llu that "
      "six faces of 4096 x 4096 pixels take: make the faces smaller",
      section_.c_str(), static_cast<unsigned long long>(total),
      static_cast<unsigned long long>(kMaxFaceBytes));
  return false;
}

// The faces load and are enlarged on the build's workers at once; the reason given is
// that of the first face that failed, as when they load one after another.
bool SectionReader::LoadFaces(const std::string paths[kFaces], const std::string resolved[kFaces],
                              Faces& faces) {
  enum class Loaded { kYes, kNoFile, kNoMemory };
  Loaded loaded[kFaces];
  ImageLoadError why[kFaces];
  context_.pool.Run(kFaces, [&](std::size_t i, int) {
    TgaImage* face = LoadImageOrTgaFile(resolved[i].c_str(), nullptr, &why[i]);
    faces.face[i] = face;
    if (face == nullptr) {
      loaded[i] = Loaded::kNoFile;
    } else if (!EnlargeIfBorderless(face)) {
      loaded[i] = Loaded::kNoMemory;
    } else {
      loaded[i] = Loaded::kYes;
    }
  });
  for (int i = 0; i < kFaces; ++i) {
    if (loaded[i] == Loaded::kNoFile) {
      ReportLoadError(i + 1, paths[i], why[i]);
      return false;
    }
    if (loaded[i] == Loaded::kNoMemory) {
      message_.Format("cannot enlarge face %d from %s: out of memory", i + 1, paths[i].c_str());
      return false;
    }
  }
  return true;
}

// Every stored tile of the six faces is placed and given its block here, in order; the
// tiles are then made on the build's workers, each through its own scratch buffer.
bool SectionReader::TileFaces(Cube& cube, const Faces& faces,
                              const FaceResolution resolutions[kFaces], const ColorMap& colorMap) {
  std::vector<TileJob> jobs;
  std::size_t scratchBytes = 0;
  const int workers = context_.pool.Workers();
  for (int i = 0; i < kFaces; ++i) {
    const TgaImage& face = *faces.face[i];
    const std::size_t planned = jobs.size();
    bool ready =
        PlanFaceTiles(cube, i + 1, resolutions[i].tileMask, resolutions[i].resolutionCodes,
                      face.pixels, face.width, face.width, FaceLayout(face), jobs, scratchBytes);
    for (int w = 0; ready && jobs.size() > planned && w < workers; ++w)
      ready = TilingScratchFor(context_.Tiling(w), cube, scratchBytes) != nullptr;
    if (!ready) {
      message_.Format("cannot tile face %d of section %s: out of memory", i + 1, section_.c_str());
      return false;
    }
  }
  std::atomic<int> made{0};
  const int total = static_cast<int>(jobs.size());
  context_.pool.Run(jobs.size(), [&](std::size_t j, int worker) {
    MakeTile(jobs[j], context_.Tiling(worker), &colorMap);
    context_.progress.ReportTilesMade(made.fetch_add(1) + 1, total);
  });
  return true;
}

// The tiling reads every face as a square of one width and pixel size, cut into 4 x 4
// tiles; faces outside that would be read out of bounds.
bool SectionReader::CheckFaces(const TgaImage* const faces[kFaces], CubeFormat format,
                               const char* formatName) {
  const TgaImage& first = *faces[0];
  for (int i = 0; i < kFaces; ++i) {
    const TgaImage& face = *faces[i];
    if (face.width != face.height) {
      message_.Format("face %d of section %s is %dx%d pixels: faces must be square", i + 1,
                      section_.c_str(), face.width, face.height);
      return false;
    }
    if (face.width != first.width) {
      message_.Format(
          "face %d of section %s is %d pixels wide and face 1 %d: the six faces "
          "must have one size",
          i + 1, section_.c_str(), face.width, first.width);
      return false;
    }
    if (FacePixelSize(face) != FacePixelSize(first)) {
      message_.Format(
          "face %d of section %s has %d bits per pixel and face 1 %d: the six "
          "faces must have one pixel size",
          i + 1, section_.c_str(), face.bitsPerPixel, first.bitsPerPixel);
      return false;
    }
  }
  if (first.width % kTilesPerRow != 0) {
    message_.Format(
        "the faces of section %s are %d pixels wide: a width that is not a "
        "multiple of 4 cannot be cut into tiles",
        section_.c_str(), first.width);
    return false;
  }
  if (!FormatCanBeMadeFrom(format, FaceLayout(first))) {
    message_.Format("format %s of section %s cannot be made from %d-bit faces", formatName,
                    section_.c_str(), first.bitsPerPixel);
    return false;
  }
  return true;
}

// Each stored tile's resolution must be its side divided by a power of two.
bool SectionReader::ReadResolutions(const Faces& faces, FaceResolution resolutions[kFaces]) {
  const int tileSide = faces.face[0]->width / kTilesPerRow;
  for (int i = 0; i < kFaces; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, ini_keys::kFaceResolutionFormat, i + 1);
    const std::string text = Text(key);
    resolutions[i] = IsNone(text) ? FaceResolution{} : ParseFaceResolution(text);
    for (int t = 0; t < kTilesPerFace; ++t) {
      if (!(resolutions[i].tileMask & (1u << t))) continue;
      const int r =
          TileResolution(resolutions[i].resolutionCodes, t % kTilesPerRow, t / kTilesPerRow);
      if (!TileSideReduces(tileSide, r)) {
        message_.Format(
            "%s of section %s stores tile %d at %d pixels, but the tiles of "
            "%d-pixel faces are %d pixels: a tile's resolution must be its side "
            "divided by a power of two",
            key, section_.c_str(), t, r, faces.face[0]->width, tileSide);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The conversions that exist from 888 and 555 pixels. The fractal format stores no pixels
// at all.
bool FormatCanBeMadeFrom(CubeFormat format, PixelLayout layout) {
  if (format == kFormatCompressedFractalFIF) return true;
  const PixelLayout target = CubeFormatLayout(format);
  if (target == kLayoutPal8 || target == kLayout555 || target == kLayout565) return true;
  return target == kLayout888 && layout == kLayout888;
}

Cube* CubeBuilder::Build(BuildContext& context, const char* section, ColorMap& colorMap) {
  return SectionReader(context, section).Build(colorMap);
}

}  // namespace panomix
