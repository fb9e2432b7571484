#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/CubeGeometry.h"

// A scene given by a formula of the viewing direction, for measuring projections against
// a ground truth that no resampler made: a sky gradient, a sun disc, a band of fine
// stripes above the horizon, a checkered ground, and marks at both poles that show which
// way is ahead.
namespace panomix::test {

// Red, green and blue from 0 to 255 of the scene in direction `d` (any length but zero).
void SceneColour(Direction d, float rgb[3]);

// The scene as an equirectangular panorama, each pixel the mean of samples x samples
// points spread evenly over it; rows packed, top first. Renders on every core.
std::vector<std::uint8_t> RenderSceneEquirect(int width, int height, int samples);

// The scene straight into one face of `side` pixels that span its 90 degrees (no tile
// borders), each pixel the mean of samples x samples points.
std::vector<std::uint8_t> RenderSceneFace(int face, int side, int samples);

// The picture pixels of a face stored as 4 x 4 tiles with repeated borders: side - 8
// pixels across, borders left out.
std::vector<std::uint8_t> PictureOfTiledFace(const std::uint8_t* rgb, int side);

// Mean squared error of 8-bit samples, gathered over several pictures.
class PsnrMeter {
 public:
  void Add(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes);
  double Psnr() const;  // in dB; 99 for identical samples

 private:
  double squares_ = 0;
  std::size_t count_ = 0;
};

}  // namespace panomix::test
