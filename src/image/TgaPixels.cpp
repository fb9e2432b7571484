#include "image/TgaPixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/CheckedMath.h"
#include "image/TgaMemory.h"

namespace panomix {
namespace {

constexpr std::size_t kMaxPacketPixels = 128;
constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::uint8_t kTopFirstBit = 0x20;

// Pixels decoded per block when the file bytes pass through a buffer of our own.
constexpr std::size_t kBlockPixels = 8192;

std::size_t PixelCount(const TgaImage& image) {
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

void ReleaseBuffer(std::uint8_t*& buffer, std::uint32_t& capacity) {
  std::free(buffer);
  buffer = nullptr;
  capacity = 0;
}

std::uint8_t* AllocateBytes(std::size_t size) {
  return static_cast<std::uint8_t*>(TgaAllocate(size));
}

// File pixels are blue, green, red (then alpha); the plane takes red, green, blue and the
// alpha byte goes to its own plane.
void StoreBgr(const std::uint8_t* in, std::size_t count, std::uint8_t* rgb) {
  for (std::size_t i = 0; i < count; ++i, in += 3, rgb += 3) {
    rgb[0] = in[2];
    rgb[1] = in[1];
    rgb[2] = in[0];
  }
}

void StoreBgra(const std::uint8_t* in, std::size_t count, std::uint8_t* rgb, std::uint8_t* alpha) {
  for (std::size_t i = 0; i < count; ++i, in += 4, rgb += 3) {
    rgb[0] = in[2];
    rgb[1] = in[1];
    rgb[2] = in[0];
    alpha[i] = in[3];
  }
}

void SwapRedAndBlue(std::uint8_t* rgb, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, rgb += 3)
    std::swap(rgb[0], rgb[2]);
}

// `count` file pixels from `in` to plane position `at`.
void StorePixels(const TgaImage& image, const std::uint8_t* in, std::size_t count, std::size_t at) {
  switch (image.bitsPerPixel) {
    case 24:
      StoreBgr(in, count, image.pixels + at * 3);
      break;
    case 32:
      StoreBgra(in, count, image.pixels + at * 3, image.alpha + at);
      break;
    default:
      std::memcpy(image.pixels + at * 2, in, count * 2);
      break;
  }
}

// One file pixel repeated `count` times from plane position `at`.
void StoreRun(const TgaImage& image, const std::uint8_t* in, std::size_t count, std::size_t at) {
  const TgaDepthLayout layout = TgaLayoutFor(image.bitsPerPixel);
  std::uint8_t value[3];
  if (layout.planeBytes == 3) {
    value[0] = in[2];
    value[1] = in[1];
    value[2] = in[0];
  } else {
    value[0] = in[0];
    value[1] = in[1];
  }
  std::uint8_t* out = image.pixels + at * layout.planeBytes;
  for (std::size_t i = 0; i < count; ++i, out += layout.planeBytes) {
    std::memcpy(out, value, layout.planeBytes);
  }
  if (layout.hasAlpha) std::memset(image.alpha + at, in[3], count);
}

// Packet bytes come through a block buffer, so the stream is not asked for a few bytes at
// a time. It never reads beyond what the rest of the image needs at the least, so a load
// from a stream consumes nothing past the pixel data.
class PacketReader {
 public:
  explicit PacketReader(TgaSource& source) : source_(source) {}

  // Makes `need` bytes available, reading ahead so that at most `limit` (>= need) are
  // buffered. False when the data ends first.
  bool Ensure(std::size_t need, std::uint64_t limit) {
    std::size_t available = end_ - pos_;
    if (available >= need) return true;
    std::memmove(buffer_, buffer_ + pos_, available);
    pos_ = 0;
    end_ = available;
    const std::size_t target =
        static_cast<std::size_t>(std::min<std::uint64_t>(limit, sizeof buffer_));
    end_ += source_.Read(buffer_ + end_, target - end_);
    return end_ >= need;
  }

  const std::uint8_t* Take(std::size_t count) {
    const std::uint8_t* at = buffer_ + pos_;
    pos_ += count;
    return at;
  }

 private:
  TgaSource& source_;
  // Larger than the longest packet: a header and 128 pixels of 4 bytes.
  std::uint8_t buffer_[kBlockPixels * 4];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

std::uint64_t MinimumPacketBytes(std::size_t pixels, std::size_t fileBytes) {
  const std::uint64_t packets = (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels;
  return packets * (1 + fileBytes);
}

}  // namespace

TgaDepthLayout TgaLayoutFor(std::uint8_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 24:
      return {3, 3, false};
    case 32:
      return {4, 3, true};
    default:
      return {2, 2, false};
  }
}

std::uint64_t TgaMinimumPixelDataBytes(const TgaImage& image) {
  const std::size_t fileBytes = TgaLayoutFor(image.bitsPerPixel).fileBytes;
  const std::size_t count = PixelCount(image);
  if (image.imageType == 10) return MinimumPacketBytes(count, fileBytes);
  return static_cast<std::uint64_t>(count) * fileBytes;
}

TgaRefusal TgaPreparePlanes(TgaImage& image) {
  const TgaDepthLayout layout = TgaLayoutFor(image.bitsPerPixel);
  const std::size_t count = PixelCount(image);
  std::size_t planeBytes = 0;
  if (!CheckedMul(count, layout.planeBytes, planeBytes) ||
      planeBytes > std::numeric_limits<std::uint32_t>::max()) {
    return TgaRefusal::kImageTooLarge;
  }
  if (image.bitsPerPixel == 16) ReleaseBuffer(image.alpha, image.alphaCapacity);
  if (image.pixelCapacity < planeBytes) {
    ReleaseBuffer(image.pixels, image.pixelCapacity);
    ReleaseBuffer(image.alpha, image.alphaCapacity);
  }
  if (image.pixels == nullptr) {
    image.pixels = AllocateBytes(planeBytes);
    if (image.pixels == nullptr) {
      image.pixelCapacity = 0;
      return TgaRefusal::kOutOfMemory;
    }
    image.pixelCapacity = static_cast<std::uint32_t>(planeBytes);
  }
  if (layout.hasAlpha && (image.alpha == nullptr || image.alphaCapacity < count)) {
    ReleaseBuffer(image.alpha, image.alphaCapacity);
    image.alpha = AllocateBytes(count);
    if (image.alpha == nullptr) {
      ReleaseBuffer(image.pixels, image.pixelCapacity);
      return TgaRefusal::kOutOfMemory;
    }
    image.alphaCapacity = static_cast<std::uint32_t>(count);
  }
  return TgaRefusal::kNone;
}

TgaRefusal TgaReadUncompressed(TgaSource& source, TgaImage& image) {
  const std::size_t count = PixelCount(image);
  switch (image.bitsPerPixel) {
    case 24:
      // Straight into the plane, a block at a time so the exchange runs on bytes that are
      // still in the cache.
      for (std::size_t at = 0; at < count; at += kBlockPixels) {
        const std::size_t block = std::min(kBlockPixels, count - at);
        std::uint8_t* out = image.pixels + at * 3;
        if (!source.ReadExact(out, block * 3)) return TgaRefusal::kTruncatedPixels;
        SwapRedAndBlue(out, block);
      }
      return TgaRefusal::kNone;
    case 32: {
      std::uint8_t buffer[kBlockPixels * 4];
      for (std::size_t at = 0; at < count; at += kBlockPixels) {
        const std::size_t block = std::min(kBlockPixels, count - at);
        if (!source.ReadExact(buffer, block * 4)) return TgaRefusal::kTruncatedPixels;
        StorePixels(image, buffer, block, at);
      }
      return TgaRefusal::kNone;
    }
    default:
      return source.ReadExact(image.pixels, count * 2) ? TgaRefusal::kNone
                                                       : TgaRefusal::kTruncatedPixels;
  }
}

TgaRefusal TgaReadRunLength(TgaSource& source, TgaImage& image) {
  const std::size_t fileBytes = TgaLayoutFor(image.bitsPerPixel).fileBytes;
  const std::size_t count = PixelCount(image);
  PacketReader reader(source);
  // Packets run on across row ends: the plane is one sequence of `count` pixels.
  for (std::size_t done = 0; done < count;) {
    const std::size_t left = count - done;
    if (!reader.Ensure(1, MinimumPacketBytes(left, fileBytes))) {
      return TgaRefusal::kTruncatedPixels;
    }
    const std::uint8_t header = *reader.Take(1);
    const std::size_t length = (header & 0x7F) + 1u;
    if (length > left) return TgaRefusal::kPacketPastPlane;
    const std::size_t dataBytes = (header & kRunPacketBit) ? fileBytes : length * fileBytes;
    if (!reader.Ensure(dataBytes, dataBytes + MinimumPacketBytes(left - length, fileBytes))) {
      return TgaRefusal::kTruncatedPixels;
    }
    const std::uint8_t* data = reader.Take(dataBytes);
    if (header & kRunPacketBit) {
      StoreRun(image, data, length, done);
    } else {
      StorePixels(image, data, length, done);
    }
    done += length;
  }
  return TgaRefusal::kNone;
}

TgaRefusal TgaTurnUpsideDown(TgaImage& image) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const std::size_t rowBytes = width * TgaLayoutFor(image.bitsPerPixel).planeBytes;
  if (image.rowScratch != nullptr && image.rowScratchCapacity < rowBytes) {
    ReleaseBuffer(image.rowScratch, image.rowScratchCapacity);
  }
  if (image.rowScratch == nullptr) {
    image.rowScratch = AllocateBytes(rowBytes);
    if (image.rowScratch == nullptr) return TgaRefusal::kOutOfMemory;
    image.rowScratchCapacity = static_cast<std::uint32_t>(rowBytes);
  }
  const auto turn = [&](std::uint8_t* plane, std::size_t bytes) {
    for (std::size_t i = 0; i < height / 2; ++i) {
      std::uint8_t* upper = plane + i * bytes;
      std::uint8_t* lower = plane + (height - 1 - i) * bytes;
      std::memcpy(image.rowScratch, upper, bytes);
      std::memcpy(upper, lower, bytes);
      std::memcpy(lower, image.rowScratch, bytes);
    }
  };
  turn(image.pixels, rowBytes);
  if (TgaLayoutFor(image.bitsPerPixel).hasAlpha) turn(image.alpha, width);
  image.descriptor |= kTopFirstBit;
  return TgaRefusal::kNone;
}

}  // namespace panomix
