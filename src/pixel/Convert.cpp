/*
 * Converts a rectangle of pixels from one layout to another. ConvertPixels treats an 8888 source
 * as 888 unless the target is 1555 or 4444, finds the source and target pair in kPairs, refuses
 * differing sizes, and calls the pair's converter with one ConvertArgs. A converter hands dithered
 * work to DitherPixels through Dither, sends same-layout copies through ReduceTile at level 0, or
 * runs a per-pixel or per-word lambda row by row through MapPixels or MapWords. Each outcome is a
 * PixelRefusal: palette pairs refuse without a PaletteTables, alpha pairs without an alpha plane.
 */
#include "pixel/Convert.h"

#include <array>

#include "pixel/Dither.h"
#include "pixel/PaletteTables.h"
#include "pixel/PixelRows.h"
#include "pixel/Reduce.h"

namespace panomix {
namespace {

using pixel_rows::PutWord;
using pixel_rows::Row;
using pixel_rows::Word;

// Size checks shared by every converter: kNone with `proceed` false means "nothing to do".
PixelRefusal CheckSize(std::int32_t width, std::int32_t height, bool& proceed) {
  // Cleared first so that a negative size also stops the caller; a zero width or height returns
  // kNone with proceed false, so nothing is read or written.
  proceed = false;
  if (pixel_rows::NegativeSize(width, height)) return PixelRefusal::kBadSize;
  proceed = !pixel_rows::EmptySize(width, height);
  return PixelRefusal::kNone;
}

// Runs `pixel(sourcePixel, destinationPixel, alphaByte)` over the rectangle.
template <std::int32_t SrcBytes, std::int32_t DstBytes, typename PixelFn>
PixelRefusal MapPixels(void* dst, const void* src, const std::uint8_t* alpha, std::int32_t width,
                       std::int32_t height, std::int32_t dstStride, std::int32_t srcStride,
                       PixelFn pixel) {
  bool proceed;
  const PixelRefusal sized = CheckSize(width, height, proceed);
  if (!proceed) return sized;
  for (std::int32_t y = 0; y < height; ++y) {
    // The alpha plane is stepped with the source stride at one byte a pixel, so it must have as
    // many pixels per row as the source.
    const std::uint8_t* s = Row(src, y, srcStride, SrcBytes);
    std::uint8_t* d = Row(dst, y, dstStride, DstBytes);
    const std::uint8_t* a = alpha ? Row(alpha, y, srcStride, 1) : nullptr;
    for (std::int32_t x = 0; x < width; ++x, s += SrcBytes, d += DstBytes) {
      // With no plane the lambda gets alpha 0; only the alpha converters pass a plane, and they
      // refuse before reaching here when it is null.
      pixel(s, d, a ? a[x] : std::uint8_t{0});
    }
  }
  return PixelRefusal::kNone;
}

// 16-bit words to 16-bit words through `rule(word)`.
template <typename Rule>
PixelRefusal MapWords(void* dst, const void* src, std::int32_t width, std::int32_t height,
                      std::int32_t dstStride, std::int32_t srcStride, Rule rule) {
  return MapPixels<2, 2>(dst, src, nullptr, width, height, dstStride, srcStride,
                         [&rule](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) {
                           PutWord(d, 0, rule(Word(s, 0)));
                         });
}

// Keeps the top five bits of each byte, byte 0 in bits 10 to 14 and bit 15 clear. Example: (255,
// 0, 255) gives 0x7C00 | 0 | 0x1F = 0x7C1F, the 555 colour key.
std::uint32_t Pack888To555(const std::uint8_t* p) {
  return ((p[0] & 0xF8u) << 7) | ((p[1] & 0xF8u) << 2) | (p[2] >> 3);
}

// Green keeps six bits here. Example: (255, 0, 255) gives 0xF800 | 0 | 0x1F = 0xF81F, the 565
// colour key.
std::uint32_t Pack888To565(const std::uint8_t* p) {
  return ((p[0] & 0xF8u) << 8) | ((p[1] & 0xFCu) << 3) | (p[2] >> 3);
}

// Moves red and green up one bit, leaving green's new low bit zero; a set bit 15 lands in bit 16
// and the mask drops it. Example: 0x7C1F gives (0x3E0 << 6) | 0x1F = 0xF81F.
std::uint32_t Word555To565(std::uint32_t w) {
  return (((w >> 5) << 6) | (w & 0x1F)) & 0xFFFF;
}
std::uint32_t Word565To555(std::uint32_t w) {
  // Drops green's low bit. Example: 0xF81F gives (0x3E0 << 5) | 0x1F = 0x7C1F.
  return ((w >> 6) << 5) | (w & 0x1F);
}

// 4444 colour nibbles placed at the top of 5-bit (555) fields.
std::uint32_t Nibbles4444To555(std::uint32_t w) {
  // Red nibble to bits 11 to 14, green to 6 to 9, blue to 1 to 4; each field's low bit stays zero
  // and the alpha nibble is masked away.
  return ((w & 0x0F00) << 3) | ((w & 0x00F0) << 2) | ((w & 0x000F) << 1);
}
std::uint32_t Nibbles4444To565(std::uint32_t w) {
  // Red nibble to bits 12 to 15, green to 7 to 10 (top of the six-bit field), blue to 1 to 4.
  return ((w & 0x0F00) << 4) | ((w & 0x00F0) << 3) | ((w & 0x000F) << 1);
}

bool Transparent4444(std::uint32_t w, std::uint8_t threshold) {
  // Compares the alpha nibble with the threshold's top nibble: threshold 128 gives 8, so alpha
  // nibbles 0 to 7 are transparent and 8 to 15 kept.
  return (w >> 12) < static_cast<std::uint32_t>(threshold >> 4);
}

// Which dither destination a target layout uses.
enum class DitherTarget { k888, k565, k555, kPal8 };

PixelRefusal Dither(DitherRows& rows, DitherTarget target, void* dst, const void* src,
                    PixelLayout sourceLayout, std::int32_t width, std::int32_t height,
                    std::int32_t dstStride, std::int32_t srcStride, const PaletteTables* map) {
  auto* bytes = static_cast<std::uint8_t*>(dst);
  // Exactly one target pointer is set, so DitherPixels writes only the form the layout asks for;
  // the palette tables are passed only for the pal8 target.
  DitherTargets targets;
  targets.rgb888 = target == DitherTarget::k888 ? bytes : nullptr;
  targets.words565 = target == DitherTarget::k565 ? bytes : nullptr;
  targets.words555 = target == DitherTarget::k555 ? bytes : nullptr;
  targets.pal8 = target == DitherTarget::kPal8 ? bytes : nullptr;
  targets.stride = dstStride;
  PixelRefusal why = PixelRefusal::kNone;
  DitherPixels(rows, targets, ConstPixelView{src, width, height, srcStride, sourceLayout}, map,
               &why);
  return why;
}

PixelRefusal From888To888(void* dst, const void* src, std::int32_t width, std::int32_t height,
                          std::int32_t dstStride, std::int32_t srcStride, DitherRows* dither) {
  if (dither) {
    return Dither(*dither, DitherTarget::k888, dst, src, kLayout888, width, height, dstStride,
                  srcStride, nullptr);
  }
  PixelRefusal why = PixelRefusal::kNone;
  // Undithered, the same layout goes through ReduceTile at level 0, as do the other same-layout
  // pairs below.
  ReduceTile(dst, src, width, height, dstStride, srcStride, 0, kLayout888, nullptr, &why);
  return why;
}

PixelRefusal From888To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                          std::int32_t dstStride, std::int32_t srcStride, DitherRows* dither) {
  if (dither) {
    return Dither(*dither, DitherTarget::k565, dst, src, kLayout888, width, height, dstStride,
                  srcStride, nullptr);
  }
  // Undithered, each channel is simply cut to its top bits.
  return MapPixels<3, 2>(
      dst, src, nullptr, width, height, dstStride, srcStride,
      [](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) { PutWord(d, 0, Pack888To565(s)); });
}

PixelRefusal From888To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                          std::int32_t dstStride, std::int32_t srcStride, DitherRows* dither) {
  if (dither) {
    return Dither(*dither, DitherTarget::k555, dst, src, kLayout888, width, height, dstStride,
                  srcStride, nullptr);
  }
  return MapPixels<3, 2>(
      dst, src, nullptr, width, height, dstStride, srcStride,
      [](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) { PutWord(d, 0, Pack888To555(s)); });
}

PixelRefusal From888ToPal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, DitherRows* dither,
                           const PaletteTables* map) {
  // Checked before the dither choice, so both paths refuse alike without tables.
  if (map == nullptr) return PixelRefusal::kNoColorMap;
  if (dither) {
    return Dither(*dither, DitherTarget::kPal8, dst, src, kLayout888, width, height, dstStride,
                  srcStride, map);
  }
  const std::uint8_t* inverse = map->inverse555;
  // Undithered, the packed 15-bit word indexes inverse555; (255, 0, 255) reads entry 0x7C1F.
  return MapPixels<3, 1>(dst, src, nullptr, width, height, dstStride, srcStride,
                         [inverse](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) {
                           *d = inverse[Pack888To555(s)];
                         });
}

// Eight words per step from one run of width x height words.
void Map555RunToPal8(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width,
                     std::int32_t height, std::int32_t dstStride, const std::uint8_t* inverse) {
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* d = Row(dst, y, dstStride, 1);
    // Sixteen bytes a step as four little-endian 32-bit loads, the low half being the earlier
    // word. src is never reset per row, so rows must lie back to back, and the width must be a
    // multiple of 8; the caller checks both.
    for (std::int32_t x = 0; x < width; x += 8, src += 16) {
      const std::uint32_t w01 = LoadLE32(src);
      const std::uint32_t w23 = LoadLE32(src + 4);
      const std::uint32_t w45 = LoadLE32(src + 8);
      const std::uint32_t w67 = LoadLE32(src + 12);
      // Masking bit 15 keeps each index below 0x8000, so 1555 words read like 555.
      d[x + 0] = inverse[w01 & 0x7FFF];
      d[x + 1] = inverse[(w01 >> 16) & 0x7FFF];
      d[x + 2] = inverse[w23 & 0x7FFF];
      d[x + 3] = inverse[(w23 >> 16) & 0x7FFF];
      d[x + 4] = inverse[w45 & 0x7FFF];
      d[x + 5] = inverse[(w45 >> 16) & 0x7FFF];
      d[x + 6] = inverse[w67 & 0x7FFF];
      d[x + 7] = inverse[(w67 >> 16) & 0x7FFF];
    }
  }
}

// Bit 15 of the words is ignored. Dithered or not, the result is inverse555 of each word:
// 555 words are 5-bit levels already, so the dither has no error to spread.
PixelRefusal From555ToPal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, DitherRows* /*dither*/,
                           const PaletteTables* map) {
  if (map == nullptr) return PixelRefusal::kNoColorMap;
  const std::uint8_t* inverse = map->inverse555;
  bool proceed;
  const PixelRefusal sized = CheckSize(width, height, proceed);
  if (!proceed) return sized;
  // Only packed rows whose width is a multiple of 8 take the eight-word path, e.g. width 64 with
  // stride 64; width 60, or stride 72, goes pixel by pixel.
  if (width == srcStride && srcStride % 8 == 0) {
    Map555RunToPal8(static_cast<std::uint8_t*>(dst), static_cast<const std::uint8_t*>(src), width,
                    height, dstStride, inverse);
    return PixelRefusal::kNone;
  }
  return MapPixels<2, 1>(dst, src, nullptr, width, height, dstStride, srcStride,
                         [inverse](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) {
                           *d = inverse[Word(s, 0) & 0x7FFF];
                         });
}

PixelRefusal From565ToPal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, DitherRows* dither,
                           const PaletteTables* map) {
  if (map == nullptr) return PixelRefusal::kNoColorMap;
  // The ditherer is told the source is 565 so it reads the six-bit green.
  if (dither) {
    return Dither(*dither, DitherTarget::kPal8, dst, src, kLayout565, width, height, dstStride,
                  srcStride, map);
  }
  // The full 16-bit word is the index, so inverse565 must cover all 65536 words.
  const std::uint8_t* inverse = map->inverse565;
  return MapPixels<2, 1>(dst, src, nullptr, width, height, dstStride, srcStride,
                         [inverse](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) {
                           *d = inverse[Word(s, 0)];
                         });
}

PixelRefusal FromPal8To888(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride,
                           const PaletteTables* map) {
  if (map == nullptr) return PixelRefusal::kNoColorMap;
  return MapPixels<1, 3>(dst, src, nullptr, width, height, dstStride, srcStride,
                         [map](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) {
                           // Each palette entry holds three bytes, copied in order.
                           const std::uint8_t* c = map->colors[*s];
                           d[0] = c[0];
                           d[1] = c[1];
                           d[2] = c[2];
                         });
}

// Takes a bare word table, so the pair entries check the map before passing rgb565 or rgb555.
PixelRefusal FromPal8To16(void* dst, const void* src, std::int32_t width, std::int32_t height,
                          std::int32_t dstStride, std::int32_t srcStride,
                          const std::uint16_t* table) {
  return MapPixels<1, 2>(
      dst, src, nullptr, width, height, dstStride, srcStride,
      [table](const std::uint8_t* s, std::uint8_t* d, std::uint8_t) { PutWord(d, 0, table[*s]); });
}

PixelRefusal From8888To1555(void* dst, const void* src, const std::uint8_t* alpha,
                            std::int32_t width, std::int32_t height, std::int32_t dstStride,
                            std::int32_t srcStride, std::uint8_t threshold) {
  // Refused before any pixel is written.
  if (alpha == nullptr) return PixelRefusal::kNoAlphaPlane;
  return MapPixels<3, 2>(dst, src, alpha, width, height, dstStride, srcStride,
                         [threshold](const std::uint8_t* s, std::uint8_t* d, std::uint8_t a) {
                           // Bit 15 marks opaque: with threshold 128, alpha 128 sets it and 127
                           // leaves it clear.
                           PutWord(d, 0, Pack888To555(s) | (a >= threshold ? 0x8000u : 0u));
                         });
}

PixelRefusal From8888To4444(void* dst, const void* src, const std::uint8_t* alpha,
                            std::int32_t width, std::int32_t height, std::int32_t dstStride,
                            std::int32_t srcStride) {
  if (alpha == nullptr) return PixelRefusal::kNoAlphaPlane;
  return MapPixels<3, 2>(
      dst, src, alpha, width, height, dstStride, srcStride,
      [](const std::uint8_t* s, std::uint8_t* d, std::uint8_t a) {
        // Alpha nibble in bits 12 to 15, then red, green, blue. Example: alpha 255 and (255, 0,
        // 255) give 0xF000 | 0xF00 | 0 | 0xF = 0xFF0F.
        PutWord(d, 0, ((a & 0xF0u) << 8) | ((s[0] & 0xF0u) << 4) | (s[1] & 0xF0u) | (s[2] >> 4));
      });
}

PixelRefusal CopyWords(void* dst, const void* src, std::int32_t width, std::int32_t height,
                       std::int32_t dstStride, std::int32_t srcStride) {
  PixelRefusal why = PixelRefusal::kNone;
  // Every 16-bit same-layout pair (555, 565, 4444) is passed as kLayout555, so their words are
  // handled alike.
  ReduceTile(dst, src, width, height, dstStride, srcStride, 0, kLayout555, nullptr, &why);
  return why;
}

PixelRefusal From4444To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, std::uint8_t threshold,
                           std::uint32_t key) {
  // Transparent pixels become the key, taken from its 24-bit form into 555; the rest keep their
  // colour nibbles.
  const std::uint32_t key555 = ColorKey555(key);
  return MapWords(dst, src, width, height, dstStride, srcStride, [=](std::uint32_t w) {
    return Transparent4444(w, threshold) ? key555 : Nibbles4444To555(w);
  });
}

PixelRefusal From4444To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, std::uint8_t threshold,
                           std::uint32_t key) {
  const std::uint32_t key565 = ColorKey565(key);
  return MapWords(dst, src, width, height, dstStride, srcStride, [=](std::uint32_t w) {
    return Transparent4444(w, threshold) ? key565 : Nibbles4444To565(w);
  });
}

PixelRefusal From4444To1555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                            std::int32_t dstStride, std::int32_t srcStride,
                            std::uint8_t threshold) {
  return MapWords(dst, src, width, height, dstStride, srcStride, [=](std::uint32_t w) {
    // Transparent pixels become 0, bit 15 clear; opaque ones get bit 15 set over their colour.
    return Transparent4444(w, threshold) ? 0u : 0x8000u | Nibbles4444To555(w);
  });
}

PixelRefusal From1555To555(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, std::uint32_t key) {
  const std::uint32_t key555 = ColorKey555(key);
  return MapWords(dst, src, width, height, dstStride, srcStride,
                  [=](std::uint32_t w) { return (w & 0x8000) ? w & 0x7FFF : key555; });
}

PixelRefusal From1555To565(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, std::uint32_t key) {
  const std::uint32_t key565 = ColorKey565(key);
  return MapWords(dst, src, width, height, dstStride, srcStride,
                  [=](std::uint32_t w) { return (w & 0x8000) ? Word555To565(w) : key565; });
}

// Every argument of ConvertPixels, so that the pair table can hold one kind of function.
struct ConvertArgs {
  void* dst;
  const void* src;
  std::int32_t width;
  std::int32_t height;
  std::int32_t dstStride;
  std::int32_t srcStride;
  DitherRows* dither;  // null: no dither
  const PaletteTables* map;
  const std::uint8_t* alpha;
  // Read only by the alpha and colour-key pairs; the others ignore these two fields.
  std::uint8_t threshold;
  std::uint32_t key;
};

struct ConvertPair {
  PixelLayout source;
  PixelLayout target;
  // The table's lambdas capture nothing, so each converts to this function pointer and kPairs can
  // be constexpr.
  PixelRefusal (*run)(const ConvertArgs&);
};

// The pairs that have a converter; every other pair is refused.
constexpr ConvertPair kPairs[] = {
    {kLayout888, kLayout888,
     [](const ConvertArgs& a) {
       return From888To888(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.dither);
     }},
    {kLayout888, kLayout565,
     [](const ConvertArgs& a) {
       return From888To565(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.dither);
     }},
    {kLayout888, kLayout555,
     [](const ConvertArgs& a) {
       return From888To555(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.dither);
     }},
    {kLayout888, kLayoutPal8,
     [](const ConvertArgs& a) {
       return From888ToPal8(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.dither,
                            a.map);
     }},
    {kLayout8888, kLayout1555,
     [](const ConvertArgs& a) {
       return From8888To1555(a.dst, a.src, a.alpha, a.width, a.height, a.dstStride, a.srcStride,
                             a.threshold);
     }},
    {kLayout8888, kLayout4444,
     [](const ConvertArgs& a) {
       return From8888To4444(a.dst, a.src, a.alpha, a.width, a.height, a.dstStride, a.srcStride);
     }},
    {kLayout555, kLayout555,
     [](const ConvertArgs& a) {
       return CopyWords(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride);
     }},
    {kLayout555, kLayout565,
     [](const ConvertArgs& a) {
       return MapWords(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, Word555To565);
     }},
    {kLayout555, kLayoutPal8,
     [](const ConvertArgs& a) {
       return From555ToPal8(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.dither,
                            a.map);
     }},
    {kLayout565, kLayout565,
     [](const ConvertArgs& a) {
       return CopyWords(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride);
     }},
    {kLayout565, kLayout555,
     [](const ConvertArgs& a) {
       return MapWords(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, Word565To555);
     }},
    {kLayout565, kLayoutPal8,
     [](const ConvertArgs& a) {
       return From565ToPal8(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.dither,
                            a.map);
     }},
    {kLayoutPal8, kLayout888,
     [](const ConvertArgs& a) {
       return FromPal8To888(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.map);
     }},
    {kLayoutPal8, kLayout565,
     [](const ConvertArgs& a) {
       // FromPal8To16 takes only the word table, so the missing map is refused here.
       if (a.map == nullptr) return PixelRefusal::kNoColorMap;
       return FromPal8To16(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride,
                           a.map->rgb565);
     }},
    {kLayoutPal8, kLayout555,
     [](const ConvertArgs& a) {
       if (a.map == nullptr) return PixelRefusal::kNoColorMap;
       return FromPal8To16(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride,
                           a.map->rgb555);
     }},
    {kLayoutPal8, kLayoutPal8,
     [](const ConvertArgs& a) {
       PixelRefusal why = PixelRefusal::kNone;
       ReduceTile(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, 0, kLayoutPal8,
                  nullptr, &why);
       return why;
     }},
    {kLayout1555, kLayout555,
     [](const ConvertArgs& a) {
       return From1555To555(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.key);
     }},
    {kLayout1555, kLayout565,
     [](const ConvertArgs& a) {
       return From1555To565(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.key);
     }},
    {kLayout4444, kLayout555,
     [](const ConvertArgs& a) {
       return From4444To555(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.threshold,
                            a.key);
     }},
    {kLayout4444, kLayout565,
     [](const ConvertArgs& a) {
       return From4444To565(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride, a.threshold,
                            a.key);
     }},
    {kLayout4444, kLayout1555,
     [](const ConvertArgs& a) {
       return From4444To1555(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride,
                             a.threshold);
     }},
    {kLayout4444, kLayout4444,
     [](const ConvertArgs& a) {
       return CopyWords(a.dst, a.src, a.width, a.height, a.dstStride, a.srcStride);
     }},
};

// Linear search over the 22 entries; each source and target pair appears once, so the first match
// is the only one.
const ConvertPair* FindPair(PixelLayout source, PixelLayout target) {
  for (const ConvertPair& pair : kPairs) {
    if (pair.source == source && pair.target == target) return &pair;
  }
  return nullptr;
}

}  // namespace

bool ConvertPixels(const PixelView& dst, const ConstPixelView& src, const ConvertOptions& options,
                   PixelRefusal* why) {
  PixelLayout source = src.layout;
  // 8888 colour is read at three bytes a pixel with alpha in its own plane, so for any other
  // target the 888 converters serve.
  if (source == kLayout8888 && dst.layout != kLayout1555 && dst.layout != kLayout4444) {
    source = kLayout888;  // only the alpha targets read the alpha plane
  }
  const ConvertPair* pair = FindPair(source, dst.layout);
  if (pair == nullptr) {
    // Uses the layouts as given: two known layouts without an entry, such as 555 to 888, give
    // kNoConverter; a layout with no byte size gives kUnsupportedLayout.
    const bool known = LayoutBytesPerPixel(src.layout) != 0 && LayoutBytesPerPixel(dst.layout) != 0;
    return Refuse(why, known ? PixelRefusal::kNoConverter : PixelRefusal::kUnsupportedLayout) != 0;
  }
  // Checked after the lookup, so an unsupported pair is reported before a size mismatch.
  if (dst.width != src.width || dst.height != src.height) {
    return Refuse(why, PixelRefusal::kBadSize) != 0;
  }
  // Without caller rows the dither state lives for this call only; a caller's rows, as each tiling
  // worker passes, keep their buffers across calls.
  DitherRows ownRows;
  DitherRows* rows = options.rows != nullptr ? options.rows : &ownRows;
  // Width and height come from the source; the check above made them equal to the target's.
  const ConvertArgs args{dst.data,
                         src.data,
                         src.width,
                         src.height,
                         dst.stride,
                         src.stride,
                         options.dither ? rows : nullptr,
                         options.colorMap,
                         options.alpha,
                         options.alphaThreshold,
                         options.colorKey};
  return Refuse(why, pair->run(args)) != 0;
}

}  // namespace panomix
