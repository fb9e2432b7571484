#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "image/ImageLoad.h"
#include "image/Tga.h"

// The decoders behind LoadImageFile, each filling a record from an ImageInput.
namespace panomix {

// Random-access bytes a decoder reads from: an open file or a block of memory.
class ImageInput {
 public:
  virtual ~ImageInput() = default;
  // Reads up to `size` bytes and returns how many it read (fewer only at the end).
  virtual std::size_t Read(void* out, std::size_t size) = 0;
  virtual bool Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Tell() = 0;
  virtual std::uint64_t Size() = 0;
};

class FileImageInput final : public ImageInput {
 public:
  FileImageInput(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  std::size_t Read(void* out, std::size_t size) override;
  bool Seek(std::uint64_t offset) override;
  std::uint64_t Tell() override;
  std::uint64_t Size() override { return size_; }

 private:
  std::FILE* file_;
  std::uint64_t size_;
};

class MemoryImageInput final : public ImageInput {
 public:
  explicit MemoryImageInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(void* out, std::size_t size) override;
  bool Seek(std::uint64_t offset) override;
  std::uint64_t Tell() override { return position_; }
  std::uint64_t Size() override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// One load's failure, set once by whichever step refuses.
bool Refuse(ImageLoadError& why, ImageLoadErrorKind kind, std::string reason);

// Refuses an empty image, a side above kMaxImageDimension or kMaxRecordDimension, and a
// decoded size above the cap.
bool CheckImageSize(std::uint64_t width, std::uint64_t height, bool alpha,
                    const ImageLoadLimits& limits, ImageLoadError& why);

// Asks the caller's shapeCheck of `limits`, when there is one; its reason refuses the image.
bool CheckShape(std::uint64_t width, std::uint64_t height, int bitsPerPixel,
                const ImageLoadLimits& limits, ImageLoadError& why);

// Checks the sides and the decoded size as CheckImageSize, and the shape as CheckShape, then sets
// the record's header as a top-down true-colour image of 24 bits, or 32 with `alpha`, and sizes its
// planes.
bool PrepareDecodedImage(TgaImage& image, std::uint64_t width, std::uint64_t height, bool alpha,
                         const ImageLoadLimits& limits, ImageLoadError& why);

// Refuses a whole-image work buffer of `bytes` beyond the cap.
bool CheckWorkBuffer(std::uint64_t bytes, const ImageLoadLimits& limits, ImageLoadError& why);

// Makes `rowScratch` at least `bytes` long.
bool EnsureRowScratch(TgaImage& image, std::size_t bytes, ImageLoadError& why);

inline std::uint8_t Round16To8(std::uint32_t value) {
  return static_cast<std::uint8_t>((value + 128) / 257);
}

// Whether the first bytes of a file (up to kSniffBytes of them) are the format's.
using SniffFunction = bool (*)(std::span<const std::uint8_t> head);
// Fills the record from the input at its start. With `limits.headerOnly` it stops at
// PrepareDecodedImage, which refuses as kHeaderOnly once it has the size: that is the probe.
using DecodeFunction = bool (*)(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                                ImageLoadError& why);
// Reads only as much as gives the size and depth of the record a decode would give.
using ProbeFunction = bool (*)(ImageInput& input, const ImageLoadLimits& limits, ImageInfo& info,
                               ImageLoadError& why);

inline constexpr std::size_t kSniffBytes = 18;

// One format the loader reads. The rows are tried in order, so a format with a signature
// comes before TGA, which has none.
struct ImageDecoderRow {
  ImageFormat format;
  const char* name;
  SniffFunction sniff;
  ProbeFunction probe;
  DecodeFunction decode;
};

// Every format, in the order their first bytes are tried (ImageFormats.cpp).
std::span<const ImageDecoderRow> ImageDecoders();

// The probe of every decoder: its decode stopped at the header.
bool ProbeByDecoding(DecodeFunction decode, ImageInput& input, const ImageLoadLimits& limits,
                     ImageInfo& info, ImageLoadError& why);
template <DecodeFunction kDecode>
bool ProbeWith(ImageInput& input, const ImageLoadLimits& limits, ImageInfo& info,
               ImageLoadError& why) {
  return ProbeByDecoding(kDecode, input, limits, info, why);
}

bool SniffPng(std::span<const std::uint8_t> head);
bool DecodePng(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
               ImageLoadError& why);
bool SniffJpeg(std::span<const std::uint8_t> head);
bool DecodeJpeg(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                ImageLoadError& why);
bool SniffTiff(std::span<const std::uint8_t> head);
bool DecodeTiff(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                ImageLoadError& why);
// Every TGA header: true-colour ones (types 2 and 10, read by the TGA reader itself) and
// the colour-mapped (1 and 9) and grey (3 and 11) ones that DecodeTgaMappedOrGrey reads.
bool SniffTga(std::span<const std::uint8_t> head);
bool IsTrueColorTga(std::span<const std::uint8_t> head);
bool DecodeTgaMappedOrGrey(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                           ImageLoadError& why);

}  // namespace panomix
