// Input: the width (1 to 256) and the height (1 to 64) as a byte each, then the pixels,
// 888 bytes row by row, repeated to fill the image. Every vector path of the sample
// dither must give the scalar rows' bytes, in place and into a separate image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pixel/Dither.h"

namespace {

// Dithers `src` on `path` into `out`, which may be `src` itself.
void DitherOn(panomix::SimdPath path, const std::uint8_t* src, std::uint8_t* out, int width,
              int height) {
  panomix::DitherRows rows;
  panomix::DitherTargets targets;
  targets.rgb888 = out;
  targets.stride = width;
  if (!panomix::dither_detail::DitherPixelsOn(
          path, rows, targets,
          panomix::ConstPixelView{src, width, height, width, panomix::kLayout888}, nullptr)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width = data[0] + 1;
  const int height = data[1] % 64 + 1;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = data[2 + i % (size - 2)];
  std::vector<std::uint8_t> expected = image;
  DitherOn(panomix::SimdPath::kScalar, expected.data(), expected.data(), width, height);
  for (const panomix::SimdPath path : {panomix::SimdPath::kSse41, panomix::SimdPath::kAvx2}) {
    if (!panomix::SimdPathAvailable(path)) continue;
    std::vector<std::uint8_t> inPlace = image;
    DitherOn(path, inPlace.data(), inPlace.data(), width, height);
    std::vector<std::uint8_t> separate(image.size());
    DitherOn(path, image.data(), separate.data(), width, height);
    if (inPlace != expected || separate != expected) std::abort();
  }
  return 0;
}
