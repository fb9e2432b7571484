#pragma once

#include <cstdint>

#include "pixel/PixelFormat.h"
#include "pixel/PixelRefusal.h"
#include "pixel/PixelView.h"

namespace panomix {

struct PaletteTables;
struct DitherRows;

// Conversion of a rectangle of pixels between layouts. Source and destination are separate
// buffers unless an operation says otherwise; strides count pixels.

// The 16-bit forms of a 24-bit colour key: the top bits of each channel.
inline std::uint32_t ColorKey555(std::uint32_t key) {
  return ((key >> 19 & 0x1F) << 10) | (((key >> 11) & 0x1F) << 5) | ((key >> 3) & 0x1F);
}
inline std::uint32_t ColorKey565(std::uint32_t key) {
  return ((key >> 19 & 0x1F) << 11) | (((key >> 10) & 0x3F) << 5) | ((key >> 3) & 0x1F);
}

// How a conversion treats the pixels: `dither` asks for the error-diffused form where a
// pair has one; `alpha` is the one-byte-per-pixel plane beside an 8888 source (the
// source's stride); `alphaThreshold` is compared with alpha bytes (1555) or, by its high
// nibble, with 4444 alpha nibbles; `colorKey` is a 24-bit 0xRRGGBB colour whose 16-bit
// forms replace transparent pixels. Palette work reads `colorMap`. A dither runs on
// `rows`, the caller's row storage, or without it on storage of the call's own.
struct ConvertOptions {
  bool dither = false;
  const PaletteTables* colorMap = nullptr;
  const std::uint8_t* alpha = nullptr;
  std::uint8_t alphaThreshold = 0;
  std::uint32_t colorKey = 0;
  DitherRows* rows = nullptr;
};

// Converts `src` into `dst`, picking the converter of the (source, target) layouts; an
// 8888 source whose target is neither 1555 nor 4444 is read as its 888 part. Both views
// must have the same size. Returns true, or false with nothing written and the reason in
// `why` when given (no converter for the pair, an unknown layout, sizes that differ or are
// negative, no palette tables for palette work, no alpha plane for an 8888 source, no
// dither storage). An empty rectangle writes nothing and succeeds.
bool ConvertPixels(const PixelView& dst, const ConstPixelView& src, const ConvertOptions& options,
                   PixelRefusal* why = nullptr);

}  // namespace panomix
