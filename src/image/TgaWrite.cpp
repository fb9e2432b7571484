/*
 * Writes images as uncompressed true-colour TGA files, top row first, at 16, 24 or 32 bits per
 * pixel. TgaWriteImage checks a caller's record, opens the file named in it, and writes an 18-byte
 * header followed by each row, converting plane pixels to file order in chunks through a stack
 * buffer. The plane conveniences build a temporary record around a caller's pixels and go through
 * the same path. The stream form writes to an already open FILE without naming or closing it.
 * Every entry point returns 1 or 0 and, when asked, the reason.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/Endian.h"
#include "foundation/FileWrite.h"
#include "image/Tga.h"
#include "image/TgaSwizzle.h"

namespace panomix {
namespace {

constexpr std::uint8_t kUncompressedTrueColor = 2;
constexpr std::uint8_t kTopFirst = 0x20;
constexpr std::uint32_t kGreenMask555 = 0x3E0;
constexpr int kMaxSide = 32767;

// Pixels converted per write: rows go out through a small buffer of file bytes.
constexpr std::size_t kChunkPixels = 4096;

std::uint16_t Rgb565To555(std::uint16_t word) {
  // Drops the lowest green bit and moves red and the rest of green down by one: 0xFFFF becomes
  // 0x7FFF, and 0x0020, which is only that green bit, becomes 0.
  return static_cast<std::uint16_t>((((word & 0xFFC0) >> 1) & 0x7FE0) | (word & 0x1F));
}

// `count` plane pixels from `rgb` (and `alpha`) to file layout in `out`; returns the bytes.
std::size_t ToFilePixels(std::uint8_t bitsPerPixel, std::uint32_t greenMask,
                         const std::uint8_t* rgb, const std::uint8_t* alpha, std::size_t count,
                         std::uint8_t* out) {
  switch (bitsPerPixel) {
    case 24:
      TgaBestSwizzle().swapRedAndBlue(rgb, out, count);
      return count * 3;
    case 32:
      for (std::size_t i = 0; i < count; ++i, rgb += 3, out += 4) {
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
        out[3] = alpha[i];
      }
      return count * 4;
    default:
      // A plane already in 5-5-5 order goes out byte for byte; any other mask is read as 5-6-5 and
      // converted word by word.
      if (greenMask == kGreenMask555) {
        std::memcpy(out, rgb, count * 2);
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          StoreLE16(out + i * 2, Rgb565To555(LoadLE16(rgb + i * 2)));
        }
      }
      return count * 2;
  }
}

// One row of `width` plane pixels starting at `rgb` (and `alpha`), through a buffer of
// file bytes.
bool WriteRow(std::FILE* file, std::uint8_t bitsPerPixel, std::uint32_t greenMask,
              const std::uint8_t* rgb, const std::uint8_t* alpha, std::size_t width) {
  const std::size_t planeBytes = bitsPerPixel == 16 ? 2 : 3;
  // Four bytes per pixel holds the widest file layout, 32 bits; a row of 10000 pixels goes out as
  // 4096, 4096 and 1808.
  std::uint8_t out[kChunkPixels * 4];
  for (std::size_t at = 0; at < width; at += kChunkPixels) {
    const std::size_t count = std::min(kChunkPixels, width - at);
    const std::size_t bytes = ToFilePixels(bitsPerPixel, greenMask, rgb + at * planeBytes,
                                           alpha ? alpha + at : nullptr, count, out);
    if (!WriteBytes(file, out, bytes)) return false;
  }
  return true;
}

// The header describes the data that follows it: uncompressed, no image ID, no colour map,
// top row first, and the depth the pixels are written with.
bool WriteHeader(std::FILE* file, const TgaImage& image, std::uint8_t bitsPerPixel) {
  const std::uint8_t noIdNoMapTrueColor[3] = {0, 0, kUncompressedTrueColor};
  const std::uint8_t noMapEntryBits = 0;
  // Fields in order: ID length, colour-map type, image type, map start and length, entry size,
  // origin, size, depth and descriptor, 18 bytes in all.
  return WriteBytes(file, noIdNoMapTrueColor, sizeof noIdNoMapTrueColor) && WriteLE16(file, 0) &&
         WriteLE16(file, 0) && WriteBytes(file, &noMapEntryBits, 1) &&
         WriteLE16(file, image.xOrigin) && WriteLE16(file, image.yOrigin) &&
         WriteLE16(file, static_cast<std::uint16_t>(image.width)) &&
         WriteLE16(file, static_cast<std::uint16_t>(image.height)) &&
         WriteBytes(file, &bitsPerPixel, 1) && WriteBytes(file, &image.descriptor, 1);
}

TgaRefusal CheckRecord(const TgaImage* image, int pitch) {
  if (image == nullptr || image->pixels == nullptr) return TgaRefusal::kMissingPlane;
  // A 32-bit record writes alpha from its own plane, so it needs one.
  if (image->bitsPerPixel == 32 && image->alpha == nullptr) return TgaRefusal::kMissingPlane;
  if (image->width <= 0 || image->height <= 0) return TgaRefusal::kEmptyImage;
  if (pitch < 0) return TgaRefusal::kBadPitch;
  // The name must end inside its array, so fopen sees a terminated string.
  if (std::memchr(image->name, '\0', sizeof image->name) == nullptr) {
    return TgaRefusal::kPathTooLong;
  }
  return TgaRefusal::kNone;
}

bool WriteImageTo(std::FILE* file, TgaImage& image, int pitch, std::uint32_t greenMask) {
  const std::uint8_t bitsPerPixel =
      image.bitsPerPixel == 24 || image.bitsPerPixel == 32 ? image.bitsPerPixel : 16;
  const std::size_t planeBytes = bitsPerPixel == 16 ? 2 : 3;
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  // A pitch that is not a whole number of pixels is used rounded down.
  const std::size_t pitchPixels = pitch == 0 ? width : static_cast<std::size_t>(pitch) / planeBytes;

  // Set before the header, which writes it, and left in the caller's record.
  image.descriptor = kTopFirst;
  bool written = WriteHeader(file, image, bitsPerPixel);
  for (std::size_t y = 0; written && y < height; ++y) {
    written = WriteRow(file, bitsPerPixel, greenMask, image.pixels + y * pitchPixels * planeBytes,
                       bitsPerPixel == 32 ? image.alpha + y * width : nullptr, width);
  }
  return written;
}

TgaRefusal WriteImage(TgaImage& image, int pitch, std::uint32_t greenMask) {
  std::FILE* file = std::fopen(image.name, "wb");
  if (file == nullptr) return TgaRefusal::kCannotCreate;
  bool written = WriteImageTo(file, image, pitch, greenMask);
  // Bytes still buffered are flushed at close, so a failing close also counts as a failed write.
  if (std::fclose(file) != 0) written = false;
  return written ? TgaRefusal::kNone : TgaRefusal::kWriteFailed;
}

int Finish(TgaRefusal refusal, TgaRefusal* why) {
  if (why) *why = refusal;
  return refusal == TgaRefusal::kNone ? 1 : 0;
}

// The two conveniences: a record that lives for the call around a caller's plane.
int WritePlane(const void* pixels, int width, int height, int pitch, std::uint8_t bitsPerPixel,
               std::uint32_t greenMask, const char* path, TgaRefusal* why) {
  if (path == nullptr) return Finish(TgaRefusal::kCannotCreate, why);
  TgaImage image;
  // Checked before the copy below: a path shorter than the array fits with its terminator.
  if (std::strlen(path) >= sizeof image.name) return Finish(TgaRefusal::kPathTooLong, why);
  if (width <= 0 || height <= 0) return Finish(TgaRefusal::kEmptyImage, why);
  // The sides are stored as int16_t below, and 32767 is the largest that fits.
  if (width > kMaxSide || height > kMaxSide) return Finish(TgaRefusal::kImageTooLarge, why);
  image.imageType = kUncompressedTrueColor;
  image.width = static_cast<std::int16_t>(width);
  image.height = static_cast<std::int16_t>(height);
  image.bitsPerPixel = bitsPerPixel;
  // The writer only reads the plane.
  image.pixels = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(pixels));
  std::strcpy(image.name, path);
  return TgaWriteImage(&image, pitch, greenMask, why);
}

}  // namespace

int TgaWriteImage(TgaImage* image, int pitch, std::uint32_t greenMask, TgaRefusal* why) {
  TgaRefusal refusal = CheckRecord(image, pitch);
  if (refusal == TgaRefusal::kNone) refusal = WriteImage(*image, pitch, greenMask);
  return Finish(refusal, why);
}

int TgaWrite24(const std::uint8_t* pixels, int width, int height, int pitch, const char* path,
               TgaRefusal* why) {
  return WritePlane(pixels, width, height, pitch, 24, 0, path, why);
}

int TgaWrite16(const void* pixels, int width, int height, int pitch, std::uint32_t greenMask,
               const char* path, TgaRefusal* why) {
  return WritePlane(pixels, width, height, pitch, 16, greenMask, path, why);
}

int TgaWrite24ToStream(const std::uint8_t* pixels, int width, int height, std::FILE* file,
                       TgaRefusal* why) {
  if (width <= 0 || height <= 0) return Finish(TgaRefusal::kEmptyImage, why);
  if (width > kMaxSide || height > kMaxSide) return Finish(TgaRefusal::kImageTooLarge, why);
  TgaImage image;
  image.imageType = kUncompressedTrueColor;
  image.width = static_cast<std::int16_t>(width);
  image.height = static_cast<std::int16_t>(height);
  image.bitsPerPixel = 24;
  // The writer only reads the plane.
  image.pixels = const_cast<std::uint8_t*>(pixels);
  // A pitch of 0 means packed rows, and the mask is unused at 24 bits; the file stays open for the
  // caller, and no record check runs.
  const bool written = WriteImageTo(file, image, 0, 0);
  return Finish(written ? TgaRefusal::kNone : TgaRefusal::kWriteFailed, why);
}

}  // namespace panomix
