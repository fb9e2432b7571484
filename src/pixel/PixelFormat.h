#pragma once

#include <cstdint>
#include <string>

// The two code sets of the pixel pipeline: how an image buffer is packed (PixelLayout)
// and which of the fifteen storage formats a cube uses (CubeFormat). Both codes are
// stored in files and keep their numeric values.
namespace panomix {

// A layout's decimal value spells its packing.
using PixelLayout = std::int32_t;
inline constexpr PixelLayout kLayoutNone = 0;
inline constexpr PixelLayout kLayoutFractal = 3;  // reported by CompressedFractalFIF only
inline constexpr PixelLayout kLayoutPal8 = 8;
inline constexpr PixelLayout kLayout555 = 555;
inline constexpr PixelLayout kLayout565 = 565;
inline constexpr PixelLayout kLayout888 = 888;
inline constexpr PixelLayout kLayout1555 = 1555;
inline constexpr PixelLayout kLayout4444 = 4444;
inline constexpr PixelLayout kLayout8888 = 8888;

using CubeFormat = std::int32_t;
inline constexpr CubeFormat kFormatNone = 0;
inline constexpr CubeFormat kFormatUncompressed888 = 1;
inline constexpr CubeFormat kFormatUncompressed555 = 2;
inline constexpr CubeFormat kFormatUncompressed565 = 3;
inline constexpr CubeFormat kFormatUncompressedPal8 = 4;
inline constexpr CubeFormat kFormatCompressedFractalFIF = 5;
inline constexpr CubeFormat kFormatCompressedLZWPal8 = 6;
inline constexpr CubeFormat kFormatCompressedLZW555 = 7;
inline constexpr CubeFormat kFormatCompressedLZW565 = 8;
inline constexpr CubeFormat kFormatCompressedLZW888 = 9;
inline constexpr CubeFormat kFormatCompressedLZW1555 = 10;
inline constexpr CubeFormat kFormatCompressedLZW4444 = 11;
inline constexpr CubeFormat kFormatCompressedLZW8888 = 12;
inline constexpr CubeFormat kFormatUncompressed1555 = 13;
inline constexpr CubeFormat kFormatUncompressed4444 = 14;
inline constexpr CubeFormat kFormatUncompressed8888 = 15;

// The code of a format name (letters A-Z compared without case, nothing trimmed), or 0.
CubeFormat CubeFormatFromName(const char* name);
// The name of a format code as the "Format" key of a cube section writes it, or null outside 1
// to 15.
const char* CubeFormatName(CubeFormat format);
// Every format name, in code order, separated by ", ": the list a message about a wrong
// "Format" offers.
std::string CubeFormatNameList();

// Properties of a format code; 0 for codes outside 1 to 15.
std::int32_t CubeFormatBytesPerPixel(CubeFormat format);
std::int32_t CubeFormatBitsPerPixel(CubeFormat format);
PixelLayout CubeFormatLayout(CubeFormat format);
std::int32_t CubeFormatIsCompressed(CubeFormat format);
// The uncompressed format of the same layout; other codes come back unchanged.
CubeFormat CubeFormatUncompressed(CubeFormat format);

// Properties of a layout; 0 for values that are not a pixel layout.
std::int32_t LayoutBytesPerPixel(PixelLayout layout);
std::int32_t LayoutBitsPerPixel(PixelLayout layout);
std::int32_t LayoutHasAlpha(PixelLayout layout);

// A 32-byte description of a layout for graphics interfaces that take such records. The masks
// read the pixel as one little-endian integer (red is the high byte of 888).
struct PixelFormatRecord {
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
  std::uint32_t fourCC = 0;
  std::uint32_t bitCount = 0;
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  std::uint32_t alphaMask = 0;
};

inline constexpr std::uint32_t kPixelFormatAlpha = 0x01;
inline constexpr std::uint32_t kPixelFormatPalette = 0x20;
inline constexpr std::uint32_t kPixelFormatRgb = 0x40;

// Fills the record; a value that is not a pixel layout keeps only size and flags.
void LayoutDescribe(PixelLayout layout, PixelFormatRecord& record);

}  // namespace panomix
