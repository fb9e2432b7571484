#include "pipeline/CubeBuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cubefile/Cube.h"
#include "foundation/MessageBuffer.h"
#include "foundation/Ref.h"
#include "foundation/Text.h"
#include "image/Tga.h"
#include "pipeline/BuildContext.h"
#include "pipeline/CubeSection.h"
#include "pipeline/FaceAssembly.h"
#include "pipeline/Tiling.h"
#include "pixel/PixelFormat.h"

namespace panomix {
namespace {

constexpr int kFaces = kFacesPerCube;
// Faces that come without tile borders, and get them from EnlargeFace.
constexpr int kBorderlessWidths[] = {1016, 504};
constexpr int kBorderBlocks = 4;

struct CameraKey {
  const char* name;
  double defaultValue;
};

// In the order they are read: position, orientation, up vector; x, y, z each.
constexpr CameraKey kCameraKeys[9] = {
    {"CameraPosition.x", 0.0},    {"CameraPosition.y", 0.0},    {"CameraPosition.z", 0.0},
    {"CameraOrientation.x", 0.0}, {"CameraOrientation.y", 0.0}, {"CameraOrientation.z", 1.0},
    {"CameraUpVector.x", 0.0},    {"CameraUpVector.y", 1.0},    {"CameraUpVector.z", 0.0},
};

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
    camera[i] = static_cast<float>(
        ReadCubeNumber(context_.ini, section_, kCameraKeys[i].name, kCameraKeys[i].defaultValue));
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
  for (int i = 0; i < kFaces; ++i) {
    const TgaImage& face = *faces.face[i];
    if (!TileFace(*cube, context_.tiling, i + 1, resolutions[i].tileMask,
                  resolutions[i].resolutionCodes, face.pixels, face.width, face.width,
                  FaceLayout(face), &colorMap)) {
      message_.Format("cannot tile face %d of section %s: out of memory", i + 1, section);
      return nullptr;
    }
  }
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

bool SectionReader::LoadFaces(const std::string& nameTemplate, std::size_t wildcard, Faces& faces) {
  for (int i = 0; i < kFaces; ++i) {
    std::string path = nameTemplate;
    path[wildcard] = static_cast<char>('1' + i);
    TgaRefusal why = TgaRefusal::kNone;
    TgaImage* face = TgaLoadFile(context_.Resolve(path).c_str(), nullptr, &why);
    if (face == nullptr) {
      ReportFaceRefusal(i + 1, path, why, errno);
      return false;
    }
    faces.face[i] = face;
    if (face->width == face->height && IsBorderless(face->width) &&
        !EnlargeFace(face, kBorderBlocks)) {
      message_.Format("cannot enlarge face %d from %s: out of memory", i + 1, path.c_str());
      return false;
    }
  }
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
    std::snprintf(key, sizeof key, "Face%1dResolution", i + 1);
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
