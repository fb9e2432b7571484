#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "image/Tga.h"
#include "support/Sha256.h"

// Helpers for the TGA tests: hand-built files, synthetic pictures with their expected
// planes, and streams that can or cannot tell their size.
namespace panomix::test {

using Bytes = std::vector<std::uint8_t>;

// The 18 header bytes of a file, field by field.
struct TgaHeaderFields {
  std::uint8_t idLength = 0;
  std::uint8_t colorMapType = 0;
  std::uint8_t imageType = 2;
  std::uint16_t colorMapFirst = 0;
  std::uint16_t colorMapLength = 0;
  std::uint8_t colorMapEntryBits = 0;
  std::uint16_t xOrigin = 0;
  std::uint16_t yOrigin = 0;
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::uint8_t bitsPerPixel = 24;
  std::uint8_t descriptor = 0x20;
};

Bytes HeaderBytes(const TgaHeaderFields& header);

// Header bytes followed by `rest` (image ID, colour map, pixel data, anything).
Bytes MakeTga(const TgaHeaderFields& header, const Bytes& rest);

// A picture and the planes a load must give for it: `plane` top row first, red, green,
// blue (or 555 words for 16 bits), `alpha` for 32 bits.
struct Picture {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;
  Bytes plane;
  Bytes alpha;

  std::size_t FileBytesPerPixel() const { return bitsPerPixel == 16 ? 2 : bitsPerPixel / 8; }
  // The pixel at plane index `i` as the file stores it (blue, green, red, alpha; or the word).
  Bytes FilePixel(std::size_t i) const;
};

// Blocks of repeated colours between stretches of noise, so that run-length packets of
// every kind appear and cross row ends.
Picture MakePicture(int width, int height, int bitsPerPixel, std::uint32_t seed);

// File pixel data for the picture: uncompressed, or run-length packets over the whole
// pixel sequence (runs of 2 to 128, raw packets up to 128) ignoring row ends.
Bytes EncodeUncompressed(const Picture& picture, bool bottomUp);
Bytes EncodeRunLength(const Picture& picture, bool bottomUp);

// A whole file for the picture.
Bytes MakePictureFile(const Picture& picture, bool runLength, bool bottomUp);

// A read-only stream over bytes that cannot seek, so it cannot tell its size.
class UnseekableStream {
 public:
  explicit UnseekableStream(Bytes bytes) : buffer_(std::move(bytes)) {}
  std::istream& Stream() { return stream_; }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(Bytes bytes);

   private:
    Bytes bytes_;
  };
  Buffer buffer_;
  std::istream stream_{&buffer_};
};

std::istringstream SeekableStream(const Bytes& bytes);

enum class StreamKind { kSeekable, kUnseekable };
const char* StreamKindName(StreamKind kind);

// TgaLoadStream over the bytes through the chosen kind of stream.
TgaImage* LoadBytes(const Bytes& bytes, StreamKind kind, TgaImage* reuse, TgaRefusal* why);

struct TgaDeleter {
  void operator()(TgaImage* image) const { TgaFree(image); }
};
using TgaPtr = std::unique_ptr<TgaImage, TgaDeleter>;

// The planes of a loaded record as vectors, for comparison.
Bytes PlaneOf(const TgaImage& image);
Bytes AlphaOf(const TgaImage& image);

}  // namespace panomix::test
