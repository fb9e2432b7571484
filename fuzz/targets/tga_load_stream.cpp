// TgaLoadStream over arbitrary bytes: from a stream that knows its size (checked against
// the header before allocating), then from one that cannot seek (the decoders' own end
// checks), into a new record and into the same record handed back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>

#include "image/Tga.h"

namespace {

using panomix::TgaImage;

class UnseekableBuffer : public std::streambuf {
 public:
  explicit UnseekableBuffer(std::string& bytes) {
    setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
  }
};

// Every byte of the planes a load returns is read, so that a plane shorter than its image
// shows up under the address sanitizer; the record's promises are checked.
void Inspect(const TgaImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  const std::size_t planeBytes = count * (image.bitsPerPixel == 16 ? 2 : 3);
  if (image.width <= 0 || image.height <= 0 || (image.descriptor & 0x20) == 0 ||
      image.pixelCapacity < planeBytes) {
    std::abort();
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < planeBytes; ++i)
    sum += image.pixels[i];
  if (image.bitsPerPixel == 32) {
    if (image.alpha == nullptr || image.alphaCapacity < count) std::abort();
    for (std::size_t i = 0; i < count; ++i)
      sum += image.alpha[i];
  } else if (image.bitsPerPixel == 16 && image.alpha != nullptr) {
    std::abort();
  }
  volatile unsigned sink = sum;
  (void)sink;
}

// An unseekable stream cannot bound the allocation by its size, so only images the input
// could plausibly describe are tried that way, and small ones, so that the fuzzer spends
// its time on many inputs rather than on filling large planes.
bool SmallEnoughForUnseekable(const std::string& bytes) {
  std::istringstream stream(bytes);
  TgaImage* header = panomix::TgaReadHeader(stream, nullptr);
  const bool small =
      header && static_cast<std::size_t>(header->width) * header->height <= (1u << 16);
  panomix::TgaFree(header);
  return small;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  std::istringstream first(bytes);
  TgaImage* image = panomix::TgaLoadStream(first, nullptr);
  if (image) Inspect(*image);

  if (image) {
    // The same bytes again into the record handed back.
    std::istringstream second(bytes);
    if (panomix::TgaLoadStream(second, image)) Inspect(*image);
  }

  if (SmallEnoughForUnseekable(bytes)) {
    UnseekableBuffer buffer(bytes);
    std::istream stream(&buffer);
    TgaImage* again = panomix::TgaLoadStream(stream, image);
    if (again) Inspect(*again);
    if (again && again != image) panomix::TgaFree(again);
  }
  panomix::TgaFree(image);
  return 0;
}
