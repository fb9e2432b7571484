#pragma once

// What every image decoder's fuzz target checks of a result: the record keeps its promises,
// and every byte of its planes is read, so that a plane shorter than its image shows up
// under the address sanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "image/ImageDecode.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"

namespace panomix::fuzz {

// Small enough that the fuzzer's memory limit is never what stops an input, and that no
// input takes more than milliseconds: a header that asks for more is refused by the cap,
// which is itself a path worth fuzzing, and a file can be damaged as well at 500 x 500.
inline const ImageLoadLimits kFuzzLimits{.maxDecodedBytes = 1u << 20};

inline void InspectDecoded(const TgaImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  if (image.width <= 0 || image.height <= 0 || image.imageType != 2 ||
      (image.descriptor & 0x20) == 0 || image.pixelCapacity < count * 3) {
    std::abort();
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < count * 3; ++i)
    sum += image.pixels[i];
  if (image.bitsPerPixel == 32) {
    if (image.alpha == nullptr || image.alphaCapacity < count) std::abort();
    for (std::size_t i = 0; i < count; ++i)
      sum += image.alpha[i];
  } else if (image.bitsPerPixel != 24) {
    std::abort();
  }
  volatile unsigned sink = sum;
  (void)sink;
}

using Decoder = bool (*)(ImageInput&, TgaImage&, const ImageLoadLimits&, ImageLoadError&);

// The decoder stopped after the header, as the probes run it: it allocates no plane, and
// an image that decodes has the size and depth its header gave.
inline void CheckHeaderOnly(Decoder decode, std::span<const std::uint8_t> bytes,
                            const TgaImage* decoded) {
  ImageLoadLimits limits = kFuzzLimits;
  limits.headerOnly = true;
  TgaImage header;
  MemoryImageInput input(bytes);
  ImageLoadError why;
  if (decode(input, header, limits, why)) std::abort();
  if (header.pixels != nullptr || header.alpha != nullptr) std::abort();
  std::free(header.rowScratch);
  const bool probed = why.kind == ImageLoadErrorKind::kHeaderOnly;
  if (decoded == nullptr) return;
  if (!probed || header.width != decoded->width || header.height != decoded->height ||
      header.bitsPerPixel != decoded->bitsPerPixel) {
    std::abort();
  }
}

// The bytes through one decoder into a new record, then again into the same record, which
// must give the same planes.
inline void FuzzDecoder(Decoder decode, const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  TgaImage* image = new (std::malloc(sizeof(TgaImage))) TgaImage{};
  MemoryImageInput first(bytes);
  ImageLoadError why;
  const bool decoded = decode(first, *image, kFuzzLimits, why);
  if (decoded != (why.kind == ImageLoadErrorKind::kNone)) std::abort();
  if (!decoded && why.reason.empty()) std::abort();
  if (decoded) {
    InspectDecoded(*image);
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    const std::vector<std::uint8_t> plane(image->pixels, image->pixels + count * 3);
    MemoryImageInput second(bytes);
    ImageLoadError again;
    if (!decode(second, *image, kFuzzLimits, again)) std::abort();
    InspectDecoded(*image);
    if (!std::equal(plane.begin(), plane.end(), image->pixels)) std::abort();
  }
  CheckHeaderOnly(decode, bytes, decoded ? image : nullptr);
  TgaFree(image);
}

}  // namespace panomix::fuzz
