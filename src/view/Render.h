#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/ViewCube.h"

// Pictures of a cube as seen from its centre: a pinhole view in any direction, and the
// whole sphere as an equirectangular image. Every output pixel is computed on its own,
// so the bytes are the same whatever the number of threads.
namespace panomix {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width x height red, green, blue, top row first
};

// Where the view looks and how wide, in degrees. The field of view runs across the image.
struct ViewAngles {
  double yaw = 0;
  double pitch = 0;
  double fov = 90;
};

inline constexpr double kMinFieldOfView = 1;
inline constexpr double kMaxFieldOfView = 170;
// Output images larger than this, in either direction, are refused.
inline constexpr int kMaxRenderSide = 32768;

// Why a picture could not be made.
enum class RenderRefusal {
  kNone,
  kBadSize,         // a side below 1 or above kMaxRenderSide
  kBadFieldOfView,  // outside kMinFieldOfView to kMaxFieldOfView, or not a number
  kBadAngle,        // a yaw or pitch that is not a finite number
  kNoMemory,        // the image could not be allocated
};
const char* RenderRefusalText(RenderRefusal refusal);

// A width x height pinhole view. `threads` below 2 renders on the calling thread.
RenderRefusal RenderView(const ViewCube& cube, const ViewAngles& angles, int width, int height,
                         int threads, RgbImage& image);

// The equirectangular width that keeps a face's picture pixels: four times its side.
int DefaultEquirectWidth(const ViewCube& cube);

// The whole sphere, width x width / 2 (width even): longitude across with the view
// ahead in the middle, latitude down. Where an output pixel covers more than one face
// pixel, its footprint is averaged from a grid of samples.
RenderRefusal RenderEquirect(const ViewCube& cube, int width, int threads, RgbImage& image);

}  // namespace panomix
