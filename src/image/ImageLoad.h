#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "image/Tga.h"

// Reading faces and palette samples from the image files people have: PNG, JPEG, TIFF and
// TGA of every kind. The format is found from the file's first bytes, never its name.
// Every format becomes the record a true-colour TGA load gives: red, green, blue bytes top
// row first (24 bits), with a separate alpha plane when the image has alpha (32 bits).
// True-colour TGA files (types 2 and 10) are read by TgaLoadFile itself, so they give
// exactly what they gave before, 16-bit 555 words included.
//
// Samples of 16 bits become 8 bits by rounding: v8 = (v16 + 128) / 257, the nearest 8-bit
// level. 5-bit colour-map channels widen by repeating their high bits: v8 = v5 << 3 | v5 >> 2.
namespace panomix {

// A side longer than this is refused whatever the format allows.
inline constexpr std::uint32_t kMaxImageDimension = 65535;
// TgaImage holds its width and height as int16_t.
inline constexpr std::uint32_t kMaxRecordDimension = 32767;
// The most bytes a decoded image may take (planes, and the whole-image buffer an
// interlaced PNG with alpha or a TIFF read through libtiff's RGBA interface needs), checked
// before allocating. 1 GiB holds a 16384x8192 panorama with alpha (512 MiB) twice over, the
// largest a 2048 face needs and more, while a forged header cannot make a build ask for
// several gigabytes it will never fill.
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;

enum class ImageFormat { kUnknown, kTga, kPng, kJpeg, kTiff };

enum class ImageLoadErrorKind {
  kNone,
  kCannotOpen,      // the path could not be opened for reading
  kNotRegularFile,  // a directory, a FIFO, a device
  kUnknownFormat,   // the first bytes are none of the formats read here
  kTooLarge,        // a side or the decoded size beyond a cap
  kUnsupported,     // a kind of the format that is not read (a TIFF of floats, a 4-bit TGA)
  kCorrupt,         // damaged or cut short; the decoder's reason says how
  kOutOfMemory,     // a buffer could not be allocated
  kShapeRefused,    // the caller's ImageLoadLimits::shapeCheck refused the size; its reason
  // Never returned to callers: how PrepareDecodedImage stops a decoder once a probe has
  // the size it asked for.
  kHeaderOnly,
};

struct ImageLoadError {
  ImageLoadErrorKind kind = ImageLoadErrorKind::kNone;
  std::string reason;  // the decoder's own words, or ours
  // Set when the true-colour TGA reader refused the file: its own reason, and the errno of
  // a file it could not open, so that callers that always reported those keep their words.
  TgaRefusal tgaRefusal = TgaRefusal::kNone;
  int systemError = 0;
};

// What a file's header says of the record a load will give.
struct ImageInfo {
  ImageFormat format = ImageFormat::kUnknown;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // of the loaded record: 16 (a 555 TGA), 24, or 32 with alpha
};

// Limits for one load; tests and fuzzing lower them.
struct ImageLoadLimits {
  std::uint64_t maxDecodedBytes = kMaxDecodedBytes;
  bool headerOnly = false;  // stop once the size is known (the probes set it)
  // Asked with the header's size and depth before any plane is allocated, for every format:
  // a reason to refuse (the load then fails as kShapeRefused with it), or empty to decode.
  // A caller that can use only some shapes (a panorama must be 2:1) says so here, so that a
  // file it cannot use costs no decode.
  std::function<std::string(const ImageInfo&)> shapeCheck = nullptr;
};

// The format the first bytes of a file show (a few dozen bytes are plenty).
ImageFormat DetectImageFormat(std::span<const std::uint8_t> head);
const char* ImageFormatName(ImageFormat format);

// Loads a whole image file. On success the result is `reuse` when one was handed in, else a
// new record (free it with TgaFree), and its `name` holds the path. On failure the result
// is null, nothing is kept of a partial decode, `*why` (when given) says why, and a record
// handed in stays the caller's with its contents undefined.
TgaImage* LoadImageFile(const char* path, TgaImage* reuse, ImageLoadError* why,
                        const ImageLoadLimits& limits = {});

// As LoadImageFile, from bytes in memory; `name` becomes empty.
TgaImage* LoadImageBytes(std::span<const std::uint8_t> bytes, TgaImage* reuse, ImageLoadError* why,
                         const ImageLoadLimits& limits = {});

// Reads only as much of the file as tells its size and kind, and checks that size against
// the limits as a load would; nothing of the pixels is allocated. For true-colour TGA that
// is the 18-byte header.
bool ProbeImageFile(const char* path, ImageInfo* info, ImageLoadError* why,
                    const ImageLoadLimits& limits = {});

// As LoadImageFile and ProbeImageFile, for files named where only true-colour TGA was read
// before (cube faces, palette samples): whatever no other decoder recognises (a missing
// file, a folder, a damaged or unknown header) goes to the true-colour TGA reader, so that
// a file it read gives the same record and a file it refused the same `why->tgaRefusal`.
TgaImage* LoadImageOrTgaFile(const char* path, TgaImage* reuse, ImageLoadError* why,
                             const ImageLoadLimits& limits = {});
bool ProbeImageOrTgaFile(const char* path, ImageInfo* info, ImageLoadError* why,
                         const ImageLoadLimits& limits = {});

// The message for the user: the file, the reason, and what to do about it.
std::string ImageLoadMessage(const char* path, const ImageLoadError& why);

}  // namespace panomix
