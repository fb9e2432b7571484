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

bool DecodePng(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
               ImageLoadError& why);
bool DecodeJpeg(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                ImageLoadError& why);
bool DecodeTiff(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                ImageLoadError& why);
// Colour-mapped (types 1 and 9) and grey (3 and 11) TGA files.
bool DecodeTgaMappedOrGrey(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                           ImageLoadError& why);

}  // namespace panomix
