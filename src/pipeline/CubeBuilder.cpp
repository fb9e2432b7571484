#include "pipeline/CubeBuilder.h"

#include <atomic>
#include <cerrno>
#include <cmath>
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
#include "pipeline/IniModel.h"
#include "pipeline/IniRules.h"
#include "pipeline/Tiling.h"
#include "pipeline/TilingScratch.h"
#include "pixel/PixelFormat.h"
#include "projection/EquirectToCube.h"

namespace panomix {
namespace {

constexpr int kFaces = kFacesPerCube;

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

bool EnlargeIfBorderless(TgaImage* face) {
  if (face->width != face->height || LoadedFaceSide(face->width) == face->width) return true;
  return EnlargeFace(face, kFaceBorderBlocks) != 0;
}

// The header of the record a face becomes once loaded and, when borderless, enlarged.
FaceHeader ShapeOnceLoaded(const ImageInfo& info) {
  FaceHeader shape{info.width, info.height, info.bitsPerPixel};
  if (shape.width == shape.height) shape.width = shape.height = LoadedFaceSide(shape.width);
  return shape;
}

FaceHeader HeaderOf(const TgaImage& image) {
  return {image.width, image.height, image.bitsPerPixel};
}

class SectionReader {
 public:
  SectionReader(BuildContext& context, const CubeModel& cube)
      : context_(context),
        model_(context.model),
        cube_(cube),
        section_(cube.section),
        message_(context.message) {}

  Cube* Build(ColorMap& colorMap);

 private:
  bool Refused(const std::optional<Finding>& finding) {
    if (!finding || finding->severity != FindingSeverity::kError) return false;
    message_.Set(finding->refusal);
    return true;
  }
  bool CheckFaces(const TgaImage* const faces[kFaces]);
  bool ProjectPanorama(Faces& faces);
  bool TakeProjectedFaces(CubeFaces& projected, Faces& faces);
  bool ReadFaces(Faces& faces);
  bool LoadFaces(const std::string paths[kFaces], const std::string resolved[kFaces], Faces& faces);
  void ReportFaceRefusal(int face, const std::string& path, TgaRefusal why, int error);
  void ReportLoadError(int face, const std::string& path, const ImageLoadError& why);
  bool TileFaces(Cube& cube, const Faces& faces, const ColorMap& colorMap);

  BuildContext& context_;
  const IniModel& model_;
  const CubeModel& cube_;
  std::string section_;
  MessageBuffer& message_;
};

Cube* SectionReader::Build(ColorMap& colorMap) {
  const std::vector<Finding> findings = CubeFindings(model_, cube_);
  if (const Finding* refusal = FirstError(findings)) {
    message_.Set(refusal->refusal);
    return nullptr;
  }
  float camera[9];
  for (int i = 0; i < 9; ++i)
    camera[i] = static_cast<float>(cube_.camera[i].value);
  const Vector3 position{camera[0], camera[1], camera[2]};
  const Vector3 orientation{camera[3], camera[4], camera[5]};
  const Vector3 up{camera[6], camera[7], camera[8]};
  Ref<Cube> cube(new Cube(&position, &orientation, &up, cube_.formatCode, 0));
  if (cube == nullptr) {
    message_.Format("cannot allocate the cube of section %s", section_.c_str());
    return nullptr;
  }

  Faces faces;
  const bool read = cube_.UsesPanorama() ? ProjectPanorama(faces) : ReadFaces(faces);
  if (!read || Refused(TileResolutionFinding(model_, cube_, faces.face[0]->width))) {
    return nullptr;
  }
  StitchSeams(faces.face);
  if (!TileFaces(*cube, faces, colorMap)) return nullptr;
  return cube.release();
}

bool SectionReader::CheckFaces(const TgaImage* const faces[kFaces]) {
  FaceHeader headers[kFaces];
  for (int i = 0; i < kFaces; ++i)
    headers[i] = HeaderOf(*faces[i]);
  return !Refused(FaceShapeFinding(model_, cube_, headers));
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
bool SectionReader::ReadFaces(Faces& faces) {
  const std::string& nameTemplate = cube_.basename.text;
  const std::size_t wildcard = nameTemplate.rfind('*');
  std::string paths[kFaces];
  std::string resolved[kFaces];
  FaceHeader shapes[kFaces];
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
  if (Refused(FaceShapeFinding(model_, cube_, shapes))) return false;
  // The files are read again: what they hold now is checked as their headers were.
  return LoadFaces(paths, resolved, faces) && CheckFaces(faces.face);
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
// FaceSize stays 0 when not given: the panorama's width chooses it.
bool SectionReader::ProjectPanorama(Faces& faces) {
  const std::string& panorama = cube_.panorama.text;
  const char* section = section_.c_str();
  ProjectionOptions options;
  options.side = cube_.faceSide;
  options.grid = FaceGrid::kTiled;
  // A turn is reduced in degrees, where it is exact: a yaw of 1e308 degrees would reach
  // no finite number of radians.
  options.yawRadians = std::fmod(cube_.yawDegrees, 360.0) * kPi / 180;
  options.workers = context_.pool.Workers();
  ImageLoadError why;
  const std::string resolved = context_.Resolve(panorama);
  // A panorama that cannot be projected is refused from its header, before its decode.
  ImageLoadLimits limits;
  limits.shapeCheck = [](const ImageInfo& shape) {
    return PanoramaShapeProblem(shape.width, shape.height, shape.bitsPerPixel);
  };
  PanoramaImage image{LoadImageFile(resolved.c_str(), nullptr, &why, limits)};
  if (image.record == nullptr && why.kind == ImageLoadErrorKind::kShapeRefused) {
    message_.Set(PanoramaRefusal(model_, cube_, why.reason, resolved).refusal);
    return false;
  }
  if (image.record == nullptr) {
    message_.Format("cannot load %s (%s) in section %s in file %s: %s", ini_keys::kPanorama,
                    panorama.c_str(), section, model_.path.c_str(),
                    ImageLoadMessage(panorama.c_str(), why).c_str());
    return false;
  }
  const TgaImage& pixels = *image.record;
  if (options.side == 0) options.side = DefaultFaceSide(pixels.width);
  std::string problem;
  CubeFaces projected;
  const PanoramaView view{pixels.pixels, pixels.width, pixels.height,
                          static_cast<std::size_t>(pixels.width) * 3, 3};
  if (!ProjectToFaces(view, options, projected, problem)) {
    message_.Format("cannot project %s (%s) in section %s in file %s: %s", ini_keys::kPanorama,
                    panorama.c_str(), section, model_.path.c_str(),
                    problem.empty() ? "out of memory" : problem.c_str());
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
  return CheckFaces(faces.face);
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
bool SectionReader::TileFaces(Cube& cube, const Faces& faces, const ColorMap& colorMap) {
  const FaceResolution* resolutions = cube_.resolutions;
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
  const CubeModel* cube = CubeNamed(context.model, section);
  if (cube == nullptr) {
    // A section the file lacks names no faces.
    context.message.Format("cannot find %s in section %s in file %s", ini_keys::kBasenameTga,
                           section, context.iniPath.c_str());
    return nullptr;
  }
  return SectionReader(context, *cube).Build(colorMap);
}

}  // namespace panomix
