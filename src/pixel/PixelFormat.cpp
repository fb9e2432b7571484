/*
 * Answers questions about format codes and pixel layouts from two constant tables, each searched
 * front to back, with the first matching row winning. The format queries read a field of the row
 * for a code and fall back to 0, null, kLayoutNone or the code itself when no row has it; the
 * layout queries and LayoutDescribe do the same with the layout table. CubeFormatNameList asks for
 * names by code starting at 1, so it depends on the codes in kFormats running without a gap.
 */
#include "pixel/PixelFormat.h"

#include <array>

#include "foundation/Text.h"

namespace panomix {
namespace {

// One row per cube format; `uncompressed` names the uncompressed code of the same layout, which
// for an uncompressed format or the fractal one is its own code.
struct FormatInfo {
  const char* name;
  CubeFormat code;
  PixelLayout layout;
  std::int32_t bytesPerPixel;
  std::int32_t bitsPerPixel;
  std::int32_t compressed;
  CubeFormat uncompressed;
};

// In matching order: names are compared whole, so the order only matters to whoever
// adds a name that equals another one after folding.
constexpr std::array<FormatInfo, 15> kFormats = {{
    {"Uncompressed8888", 15, kLayout8888, 4, 32, 0, 15},
    {"Uncompressed888", 1, kLayout888, 3, 24, 0, 1},
    {"Uncompressed555", 2, kLayout555, 2, 15, 0, 2},
    {"Uncompressed565", 3, kLayout565, 2, 16, 0, 3},
    {"Uncompressed1555", 13, kLayout1555, 2, 16, 0, 13},
    {"Uncompressed4444", 14, kLayout4444, 2, 16, 0, 14},
    {"UncompressedPal8", 4, kLayoutPal8, 1, 8, 0, 4},
    {"CompressedLZW8888", 12, kLayout8888, 4, 32, 1, 15},
    {"CompressedLZW888", 9, kLayout888, 3, 24, 1, 1},
    {"CompressedLZW555", 7, kLayout555, 2, 15, 1, 2},
    {"CompressedLZW565", 8, kLayout565, 2, 16, 1, 3},
    {"CompressedLZW1555", 10, kLayout1555, 2, 16, 1, 13},
    {"CompressedLZW4444", 11, kLayout4444, 2, 16, 1, 14},
    {"CompressedLZWPal8", 6, kLayoutPal8, 1, 8, 1, 4},
    {"CompressedFractalFIF", 5, kLayoutFractal, 3, 24, 1, 5},
}};

const FormatInfo* FindFormat(CubeFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.code == format) return &info;
  }
  return nullptr;
}

// bitsPerPixel counts the bits that carry colour and bitCount the bits stored: 555 has 15 and 16.
struct LayoutInfo {
  PixelLayout layout;
  std::int32_t bytesPerPixel;
  std::int32_t bitsPerPixel;  // significant bits
  std::uint32_t flags;
  std::uint32_t bitCount;  // bits of storage
  std::uint32_t redMask;
  std::uint32_t greenMask;
  std::uint32_t blueMask;
  std::uint32_t alphaMask;
};

constexpr std::uint32_t kRgb = kPixelFormatRgb;
constexpr std::uint32_t kRgbAlpha = kPixelFormatRgb | kPixelFormatAlpha;

// No row exists for kLayoutFractal, so the layout queries give 0 for it and LayoutDescribe leaves
// only size and the RGB flag.
constexpr std::array<LayoutInfo, 7> kLayouts = {{
    {kLayoutPal8, 1, 8, kRgb | kPixelFormatPalette, 8, 0, 0, 0, 0},
    {kLayout555, 2, 15, kRgb, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {kLayout565, 2, 16, kRgb, 16, 0xF800, 0x07E0, 0x001F, 0},
    {kLayout1555, 2, 16, kRgbAlpha, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {kLayout4444, 2, 16, kRgbAlpha, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {kLayout888, 3, 24, kRgb, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {kLayout8888, 4, 32, kRgbAlpha, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
}};

const LayoutInfo* FindLayout(PixelLayout layout) {
  for (const LayoutInfo& info : kLayouts) {
    if (info.layout == layout) return &info;
  }
  return nullptr;
}

// record.size is written from sizeof, so this keeps that value at the 32 bytes the record is
// described as.
static_assert(sizeof(PixelFormatRecord) == 32, "eight 32-bit fields, no padding");

}  // namespace

CubeFormat CubeFormatFromName(const char* name) {
  if (name == nullptr) return kFormatNone;
  for (const FormatInfo& info : kFormats) {
    if (EqualsIgnoreCase(name, info.name)) return info.code;
  }
  return kFormatNone;
}

const char* CubeFormatName(CubeFormat format) {
  const FormatInfo* info = FindFormat(format);
  return info ? info->name : nullptr;
}

std::string CubeFormatNameList() {
  std::string list;
  // Stops at the first code without a name; with codes 1 to 15 all present that yields fifteen
  // names, while a gap would cut the list short there.
  for (CubeFormat format = 1; CubeFormatName(format) != nullptr; ++format) {
    if (!list.empty()) list += ", ";
    list += CubeFormatName(format);
  }
  return list;
}

std::int32_t CubeFormatBytesPerPixel(CubeFormat format) {
  const FormatInfo* info = FindFormat(format);
  return info ? info->bytesPerPixel : 0;
}

std::int32_t CubeFormatBitsPerPixel(CubeFormat format) {
  const FormatInfo* info = FindFormat(format);
  return info ? info->bitsPerPixel : 0;
}

PixelLayout CubeFormatLayout(CubeFormat format) {
  const FormatInfo* info = FindFormat(format);
  return info ? info->layout : kLayoutNone;
}

std::int32_t CubeFormatIsCompressed(CubeFormat format) {
  const FormatInfo* info = FindFormat(format);
  return info ? info->compressed : 0;
}

CubeFormat CubeFormatUncompressed(CubeFormat format) {
  const FormatInfo* info = FindFormat(format);
  return info ? info->uncompressed : format;
}

std::int32_t LayoutBytesPerPixel(PixelLayout layout) {
  const LayoutInfo* info = FindLayout(layout);
  return info ? info->bytesPerPixel : 0;
}

std::int32_t LayoutBitsPerPixel(PixelLayout layout) {
  const LayoutInfo* info = FindLayout(layout);
  return info ? info->bitsPerPixel : 0;
}

std::int32_t LayoutHasAlpha(PixelLayout layout) {
  const LayoutInfo* info = FindLayout(layout);
  // Only 1555, 4444 and 8888 carry the alpha flag in kLayouts.
  return info && (info->flags & kPixelFormatAlpha) ? 1 : 0;
}

void LayoutDescribe(PixelLayout layout, PixelFormatRecord& record) {
  // Reset first so fourCC and any masks from an earlier use end up 0.
  record = PixelFormatRecord{};
  record.size = sizeof(PixelFormatRecord);
  // Set before the lookup so that an unknown layout still reports RGB.
  record.flags = kPixelFormatRgb;
  const LayoutInfo* info = FindLayout(layout);
  if (info == nullptr) return;
  record.flags = info->flags;
  record.bitCount = info->bitCount;
  record.redMask = info->redMask;
  record.greenMask = info->greenMask;
  record.blueMask = info->blueMask;
  record.alphaMask = info->alphaMask;
}

}  // namespace panomix
