#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Resamples an equirectangular panorama into the six faces of a cube, oriented as the
// cube geometry defines them. Where a face pixel covers more than one panorama pixel
// (towards the poles, or for faces smaller than the panorama's detail) the filter widens
// to the pixel's footprint, so that it averages what the pixel sees; elsewhere it
// interpolates with a sharp Lanczos kernel.
namespace panomix {

// Pixels of an 8-bit panorama, red, green, blue (and alpha, which is ignored), rows top
// first, `stride` bytes apart.
struct PanoramaView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  int channels = 3;  // 3 or 4
};

// How a face's pixels spread over its 90 degrees.
enum class FaceGrid {
  // A face as the cube build reads it: 4 x 4 tiles whose outermost pixels repeat the
  // neighbouring tile or face, so the picture is side - 8 pixels across.
  kTiled,
  // Every pixel is picture: side pixels span the face.
  kPicture,
};

struct ProjectionOptions {
  int side = 1024;
  FaceGrid grid = FaceGrid::kTiled;
  double yawRadians = 0;  // positive turns "ahead" to the right
  int workers = 0;        // 0: one per CPU the process may use (UsableCpuCount)
};

// Six faces of side x side red, green, blue pixels, rows packed, top first; rgb[0] is
// face 1.
struct CubeFaces {
  int side = 0;
  std::vector<std::uint8_t> rgb[6];
};

inline constexpr int kMaxPanoramaSide = 65535;
inline constexpr int kMaxFaceSide = 4096;

// The face sides a cube takes from a panorama.
inline constexpr int kPanoramaFaceSides[] = {512, 1024, 2048};

// The accepted side nearest to width / pi by ratio (halfway goes to the larger): the
// panorama's pixels per radian at the equator over the face's at its centre is then
// closest to 1.
int DefaultFaceSide(int panoramaWidth);

// Reads a face side given as text: one of kPanoramaFaceSides, written in decimal.
bool ReadFaceSide(const std::string& text, int& side);

// Whether a panorama of this size can be projected; else the reason, naming the size.
bool CheckPanoramaSize(int width, int height, std::string& why);

// What a user can do to a picture of this size that CheckPanoramaSize refuses: the 2:1
// sizes to crop or pad it to, or the size to scale it down to. Empty for a size it takes.
std::string PanoramaSizeFix(int width, int height);

// As CheckPanoramaSize for a loaded image's header, whose depth must be 24 or 32 bits: the
// check a panorama gets before it is decoded. Empty when it can be projected, else why not.
std::string PanoramaShapeProblem(int width, int height, int bitsPerPixel);

// Projects the panorama into `faces` (resized as needed). False with the reason in `why`
// for a panorama or face size that cannot be projected, or when memory runs out.
bool ProjectToFaces(const PanoramaView& panorama, const ProjectionOptions& options,
                    CubeFaces& faces, std::string& why);

}  // namespace panomix
