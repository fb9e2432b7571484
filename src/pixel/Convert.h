#pragma once

#include <cstdint>

#include "pixel/PixelFormat.h"
#include "pixel/PixelRefusal.h"

namespace panomix {

struct PaletteTables;

// Conversion of a rectangle of pixels between layouts. Strides count pixels; source and
// destination are separate buffers unless an operation says otherwise. Sizes of 0 write
// nothing and succeed; negative sizes write nothing and return 0.
//
// Shared arguments: `dither` nonzero asks for the error-diffused form where a pair has
// one; `alpha` is the one-byte-per-pixel plane beside an 8888 source (same stride in
// pixels); `alphaThreshold` is compared with alpha bytes (1555) or, by its high nibble,
// with 4444 alpha nibbles; `colorKey` is a 24-bit 0xRRGGBB colour whose 16-bit forms
// replace transparent pixels.

// The 16-bit forms of a 24-bit colour key: the top bits of each channel.
inline std::uint32_t ColorKey555(std::uint32_t key) {
  return ((key >> 19 & 0x1F) << 10) | (((key >> 11) & 0x1F) << 5) | ((key >> 3) & 0x1F);
}
inline std::uint32_t ColorKey565(std::uint32_t key) {
  return ((key >> 19 & 0x1F) << 11) | (((key >> 10) & 0x3F) << 5) | ((key >> 3) & 0x1F);
}

// Picks the converter of the (source, target) pair; an 8888 source whose target is
// neither 1555 nor 4444 is read as its 888 part. Returns 1, or 0 with nothing written and
// the reason in `why` when given (no converter for the pair, an unknown layout, no
// palette tables for palette work, no alpha plane for an 8888 source, no dither storage).
std::int32_t ConvertPixels(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, PixelLayout targetLayout,
                           PixelLayout sourceLayout, std::int32_t dither,
                           const PaletteTables* colorMap, const std::uint8_t* alpha,
                           std::uint8_t alphaThreshold, std::uint32_t colorKey,
                           PixelRefusal* why = nullptr);

// The converters. Those that read palette tables return 0 and write nothing without one;
// dithered ones return 0 when the dither could not run.
std::int32_t Convert888To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                             std::int32_t dstStride, std::int32_t srcStride, std::int32_t dither);
std::int32_t Convert888To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                             std::int32_t dstStride, std::int32_t srcStride, std::int32_t dither);
std::int32_t Convert888ToPal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride, std::int32_t dither,
                              const PaletteTables* colorMap);
// Bit 15 of the words is ignored. Dithered or not, the result is inverse555 of each word:
// 555 words are 5-bit levels already, so the dither has no error to spread.
std::int32_t Convert555ToPal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride, std::int32_t dither,
                              const PaletteTables* colorMap);
std::int32_t Convert565ToPal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride, std::int32_t dither,
                              const PaletteTables* colorMap);
std::int32_t ConvertPal8To888(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride,
                              const PaletteTables* colorMap);
std::int32_t ConvertPal8To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride,
                              const PaletteTables* colorMap);
std::int32_t ConvertPal8To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride,
                              const PaletteTables* colorMap);
// Opaque (bit 15) where the alpha byte is at least the threshold. 0 without `alpha`.
std::int32_t Convert8888To1555(void* dst, const void* src, const std::uint8_t* alpha,
                               std::int32_t width, std::int32_t height, std::int32_t dstStride,
                               std::int32_t srcStride, std::uint8_t alphaThreshold);
// 0 without `alpha`.
std::int32_t Convert8888To4444(void* dst, const void* src, const std::uint8_t* alpha,
                               std::int32_t width, std::int32_t height, std::int32_t dstStride,
                               std::int32_t srcStride);
std::int32_t Convert555To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                             std::int32_t dstStride, std::int32_t srcStride);
std::int32_t Convert565To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                             std::int32_t dstStride, std::int32_t srcStride);
std::int32_t CopyRows16(void* dst, const void* src, std::int32_t width, std::int32_t height,
                        std::int32_t dstStride, std::int32_t srcStride);
// A 4444 pixel is transparent when its alpha nibble is below the threshold's high nibble.
std::int32_t Convert4444To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride,
                              std::uint8_t alphaThreshold, std::uint32_t colorKey);
std::int32_t Convert4444To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride,
                              std::uint8_t alphaThreshold, std::uint32_t colorKey);
std::int32_t Convert4444To1555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                               std::int32_t dstStride, std::int32_t srcStride,
                               std::uint8_t alphaThreshold);
// A transparent pixel (bit 15 clear) becomes the key, whatever its colour bits.
std::int32_t Convert1555To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride,
                              std::uint32_t colorKey);
std::int32_t Convert1555To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                              std::int32_t dstStride, std::int32_t srcStride,
                              std::uint32_t colorKey);

// Bit 15 of each 1555 destination word: clear where the 555 source word equals the key's
// 555 form (all 16 bits), set elsewhere; colour bits stay. `dst` may be `src`.
void MarkKeyAlpha1555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                      std::int32_t dstStride, std::int32_t srcStride, std::uint32_t colorKey);
// 565 to 1555, opaque except where the word equals the key's 565 form.
void Convert565To1555Keyed(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, std::uint32_t colorKey);
// In place: every pixel equal to `oldValue` becomes `newValue`.
void ReplaceValue16(void* image, std::uint16_t oldValue, std::uint16_t newValue, std::int32_t width,
                    std::int32_t height, std::int32_t stride);
void ReplaceValue8(void* image, std::uint8_t oldValue, std::uint8_t newValue, std::int32_t width,
                   std::int32_t height, std::int32_t stride);

}  // namespace panomix
