// Input: the width (1 to 256) and the height (1 to 64) as a byte each, then the pixels,
// 888 bytes row by row, repeated to fill the image. Every vector path of the sample
// dither must give the scalar rows' bytes, in place and into a separate image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pixel/Dither.h"

namespace {

std::vector<std::uint8_t> DitherOn(panomix::SimdPath path, std::vector<std::uint8_t> image,
                                   int width, int height) {
  panomix::DitherRows rows;
  panomix::DitherTargets inPlace;
  inPlace.rgb888 = image.data();
  inPlace.stride = width;
  if (!panomix::dither_detail::DitherPixelsOn(
          path, rows, inPlace,
          panomix::ConstPixelView{image.data(), width, height, width, panomix::kLayout888},
          nullptr)) {
    std::abort();
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width = data[0] + 1;
  const int height = data[1] % 64 + 1;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = data[2 + i % (size - 2)];
  const std::vector<std::uint8_t> expected =
      DitherOn(panomix::SimdPath::kScalar, image, width, height);
  for (const panomix::SimdPath path : {panomix::SimdPath::kSse41, panomix::SimdPath::kAvx2}) {
    if (!panomix::SimdPathAvailable(path)) continue;
    if (DitherOn(path, image, width, height) != expected) std::abort();
    std::vector<std::uint8_t> separate(image.size());
    panomix::DitherRows rows;
    panomix::DitherTargets apart;
    apart.rgb888 = separate.data();
    apart.stride = width;
    if (!panomix::dither_detail::DitherPixelsOn(
            path, rows, apart,
            panomix::ConstPixelView{image.data(), width, height, width, panomix::kLayout888},
            nullptr) ||
        separate != expected) {
      std::abort();
    }
  }
  return 0;
}
