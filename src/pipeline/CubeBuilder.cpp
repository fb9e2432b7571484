#include "pipeline/CubeBuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cubefile/Cube.h"
#include "foundation/MessageBuffer.h"
#include "foundation/Ref.h"
#include "foundation/SpecifierKeys.h"
#include "foundation/Text.h"
#include "image/Tga.h"
#include "pipeline/BuildContext.h"
#include "pipeline/CubeSection.h"
#include "pipeline/FaceAssembly.h"
#include "pipeline/Tiling.h"
#include "pipeline/TilingScratch.h"
#include "pixel/PixelFormat.h"

namespace panomix {
namespace {

constexpr int kFaces = kFacesPerCube;
// Faces that come without tile borders, and get them from EnlargeFace.
constexpr int kBorderlessWidths[] = {1016, 504};
constexpr int kBorderBlocks = 4;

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

PixelLayout FaceLayout(const TgaImage& face) {
  return face.bitsPerPixel == 16 ? kLayout555 : kLayout888;
}

// Whether tiles of `format` can be made from faces of `layout`: the conversions that
// exist from 888 and 555 pixels. The fractal format stores no pixels at all.
bool FormatCanBeMadeFrom(CubeFormat format, PixelLayout layout) {
  if (format == kFormatCompressedFractalFIF) return true;
  const PixelLayout target = CubeFormatLayout(format);
  if (target == kLayoutPal8 || target == kLayout555 || target == kLayout565) return true;
  return target == kLayout888 && layout == kLayout888;
}

bool IsBorderless(int width) {
  for (int w : kBorderlessWidths) {
    if (width == w) return true;
  }
  return false;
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
  bool LoadFaces(const std::string& nameTemplate, std::size_t wildcard, Faces& faces);
  void ReportFaceRefusal(int face, const std::string& path, TgaRefusal why, int error);
  bool CheckFaces(const Faces& faces, CubeFormat format, const char* formatName);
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
  if (IsNone(basename)) {
    message_.Format("cannot find %s in section %s in file %s", "BasenameTGA", section, ini);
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
  if (wildcard == std::string::npos) {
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
  if (!LoadFaces(basename, wildcard, faces) || !CheckFaces(faces, format, formatName.c_str()) ||
      !ReadResolutions(faces, resolutions)) {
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

// The faces load and are enlarged on the build's workers at once; the reason given is
// that of the first face that failed, as when they load one after another.
bool SectionReader::LoadFaces(const std::string& nameTemplate, std::size_t wildcard, Faces& faces) {
  enum class Loaded { kYes, kNoFile, kNoMemory };
  Loaded loaded[kFaces];
  TgaRefusal why[kFaces] = {};
  int errors[kFaces] = {};
  std::string paths[kFaces];
  for (int i = 0; i < kFaces; ++i) {
    paths[i] = nameTemplate;
    paths[i][wildcard] = static_cast<char>('1' + i);
  }
  context_.pool.Run(kFaces, [&](std::size_t i, int) {
    errno = 0;
    TgaImage* face = TgaLoadFile(context_.Resolve(paths[i]).c_str(), nullptr, &why[i]);
    errors[i] = errno;  // each worker has its own errno
    faces.face[i] = face;
    if (face == nullptr) {
      loaded[i] = Loaded::kNoFile;
    } else if (face->width == face->height && IsBorderless(face->width) &&
               !EnlargeFace(face, kBorderBlocks)) {
      loaded[i] = Loaded::kNoMemory;
    } else {
      loaded[i] = Loaded::kYes;
    }
  });
  for (int i = 0; i < kFaces; ++i) {
    if (loaded[i] == Loaded::kNoFile) {
      ReportFaceRefusal(i + 1, paths[i], why[i], errors[i]);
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
  context_.pool.Run(jobs.size(), [&](std::size_t j, int worker) {
    MakeTile(jobs[j], context_.Tiling(worker).data, &colorMap);
  });
  return true;
}

// The tiling reads every face as a square of one width and pixel size, cut into 4 x 4
// tiles; faces outside that would be read out of bounds.
bool SectionReader::CheckFaces(const Faces& faces, CubeFormat format, const char* formatName) {
  const TgaImage& first = *faces.face[0];
  for (int i = 0; i < kFaces; ++i) {
    const TgaImage& face = *faces.face[i];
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
      int side = tileSide;
      while (side > r && side % 2 == 0)
        side /= 2;
      if (side != r) {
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

Cube* CubeBuilder::Build(BuildContext& context, const char* section, ColorMap& colorMap) {
  return SectionReader(context, section).Build(colorMap);
}

}  // namespace panomix
