#include "image/TgaPixels.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/CheckedMath.h"
#include "image/TgaMemory.h"
#include "image/TgaSwizzle.h"

namespace panomix {
namespace {

constexpr std::size_t kMaxPacketPixels = 128;
constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::uint8_t kTopFirstBit = 0x20;

// File bytes read per call when they pass through the record's scratch buffer (run-length
// data, 32-bit pixels): each read costs a system call, so blocks are large.
constexpr std::size_t kBlockBytes = 256 * 1024;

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

// Makes `rowScratch` hold at least `bytes`: a smaller one is released and one of exactly
// that size allocated. The record keeps it for later loads.
bool EnsureScratch(TgaImage& image, std::size_t bytes) {
  if (image.rowScratch != nullptr && image.rowScratchCapacity < bytes) {
    ReleaseBuffer(image.rowScratch, image.rowScratchCapacity);
  }
  if (image.rowScratch == nullptr) {
    image.rowScratch = AllocateBytes(bytes);
    if (image.rowScratch == nullptr) return false;
    image.rowScratchCapacity = static_cast<std::uint32_t>(bytes);
  }
  return true;
}

// A copy of a few bytes to a place that does not overlap them, in fixed-size pieces (the
// last piece may overlap the one before): a call to memcpy, or an inlined string move,
// costs more than the copy itself at these sizes.
inline void CopyBytes(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 <= n; i += 16)
      std::memcpy(out + i, in + i, 16);
    std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(out, in, 2);
    std::memcpy(out + n - 2, in + n - 2, 2);
  } else if (n == 1) {
    out[0] = in[0];
  }
}

template <int kBits>
struct Depth {
  static constexpr std::size_t kFileBytes = kBits == 16 ? 2 : kBits / 8;
  static constexpr std::size_t kPlaneBytes = kBits == 16 ? 2 : 3;
};

// Below this many pixels a plain loop beats a call into the vector forms.
constexpr std::size_t kShortPacket = 16;

// A file pixel's blue, green, red as a word that memcpy stores as red, green, blue, 0.
inline std::uint32_t RgbWord(const std::uint8_t* bgr) {
  const std::uint32_t r = bgr[2], g = bgr[1], b = bgr[0];
  if constexpr (std::endian::native == std::endian::little) {
    return r | (g << 8) | (b << 16);
  } else {
    return (r << 24) | (g << 16) | (b << 8);
  }
}

// Short packets store each 3-byte pixel as a 4-byte word; the spare byte lands on the
// next pixel, which overwrites it, and the last pixel is stored exactly.
inline void StoreRgbAndSpare(std::uint8_t* out, std::uint32_t word) {
  std::memcpy(out, &word, 4);
}
inline void StoreLastRgb(std::uint8_t* out, std::uint32_t word) {
  std::memcpy(out, &word, 3);
}

// `count` file pixels (blue, green, red and alpha, or 16-bit words) into the planes.
template <int kBits>
void StorePixels(const std::uint8_t* in, std::size_t count, std::uint8_t* rgb, std::uint8_t* alpha,
                 const TgaSwizzleForm& swizzle) {
  constexpr std::size_t kFileBytes = Depth<kBits>::kFileBytes;
  if constexpr (kBits == 16) {
    CopyBytes(rgb, in, count * 2);
  } else if (count < kShortPacket) {
    for (std::size_t i = 0; i + 1 < count; ++i, in += kFileBytes, rgb += 3) {
      StoreRgbAndSpare(rgb, RgbWord(in));
      if constexpr (kBits == 32) alpha[i] = in[3];
    }
    StoreLastRgb(rgb, RgbWord(in));
    if constexpr (kBits == 32) alpha[count - 1] = in[3];
  } else if constexpr (kBits == 24) {
    swizzle.swapRedAndBlue(in, rgb, count);
  } else {
    swizzle.splitBgra(in, count, rgb, alpha);
  }
}

// One file pixel repeated `count` times.
template <int kBits>
void StoreRun(const std::uint8_t* in, std::size_t count, std::uint8_t* rgb, std::uint8_t* alpha) {
  if constexpr (kBits == 16) {
    std::uint16_t word;
    std::memcpy(&word, in, 2);
    const std::uint64_t four = word * std::uint64_t{0x0001000100010001};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
      std::memcpy(rgb + i * 2, &four, 8);
    for (; i < count; ++i)
      std::memcpy(rgb + i * 2, &word, 2);
    return;
  }
  const std::uint32_t word = RgbWord(in);
  if constexpr (kBits == 32) std::memset(alpha, in[3], count);
  std::size_t i = 0;
  if (count >= kShortPacket) {
    std::uint8_t pattern[kShortPacket * 3 + 1];
    for (std::size_t k = 0; k < kShortPacket; ++k)
      StoreRgbAndSpare(pattern + k * 3, word);
    for (; i + kShortPacket <= count; i += kShortPacket) {
      std::memcpy(rgb + i * 3, pattern, kShortPacket * 3);
    }
    if (i == count) return;
  }
  for (; i + 1 < count; ++i)
    StoreRgbAndSpare(rgb + i * 3, word);
  StoreLastRgb(rgb + i * 3, word);
}

// Short packets of either kind are stored as a fixed number of pixels, with no branch on
// their kind or length: a run reads its one pixel again and again (step 0), a raw packet
// steps through its pixels. Pixels beyond the packet land inside the plane, where later
// packets overwrite them; the reads beyond it stay inside the packet reader's spare bytes.
constexpr std::size_t kFixedPixels = 8;
constexpr std::size_t kReadSpare = kFixedPixels * 4;

template <int kBits>
void StoreFixed(const std::uint8_t* in, std::size_t step, std::uint8_t* rgb, std::uint8_t* alpha) {
  for (std::size_t i = 0; i < kFixedPixels; ++i) {
    const std::uint8_t* pixel = in + i * step;
    if constexpr (kBits == 16) {
      std::memcpy(rgb + i * 2, pixel, 2);
    } else {
      StoreRgbAndSpare(rgb + i * 3, RgbWord(pixel));
      if constexpr (kBits == 32) alpha[i] = pixel[3];
    }
  }
}

// Packet bytes come through a block buffer, so the source is not asked for a few bytes at
// a time, and a load from a stream still consumes nothing past the pixel data: a source
// that can step back reads whole blocks and returns what was left over at the end; one
// that cannot never reads beyond what the rest of the image needs at the least.
class PacketReader {
 public:
  // `buffer` holds more than the longest packet (a header and 128 pixels of 4 bytes) or
  // all the bytes the image's packets can take, and kReadSpare bytes beyond `capacity`.
  PacketReader(TgaSource& source, std::uint8_t* buffer, std::size_t capacity, bool canStepBack)
      : source_(source), buffer_(buffer), capacity_(capacity), canStepBack_(canStepBack) {}

  // Makes `need` bytes available; `leastLeft` (>= need) is the fewest bytes the rest of
  // the pixel data can take. False when the data ends first.
  bool Ensure(std::size_t need, std::uint64_t leastLeft) {
    return end_ - pos_ >= need || Refill(need, leastLeft);
  }

  const std::uint8_t* Take(std::size_t count) {
    const std::uint8_t* at = buffer_ + pos_;
    pos_ += count;
    return at;
  }

  // Hands the bytes read beyond the pixel data back to the source. A seekable source that
  // cannot seek back here leaves its position after them; the image is complete anyway.
  void ReturnUnused() {
    if (canStepBack_) source_.Unread(end_ - pos_);
  }

 private:
  bool Refill(std::size_t need, std::uint64_t leastLeft) {
    const std::size_t available = end_ - pos_;
    std::memmove(buffer_, buffer_ + pos_, available);
    pos_ = 0;
    end_ = available;
    const std::size_t target =
        canStepBack_ ? capacity_
                     : static_cast<std::size_t>(std::min<std::uint64_t>(leastLeft, capacity_));
    end_ += source_.Read(buffer_ + end_, target - end_);
    std::memset(buffer_ + end_, 0, kReadSpare);
    return end_ >= need;
  }

  TgaSource& source_;
  std::uint8_t* const buffer_;
  const std::size_t capacity_;
  const bool canStepBack_;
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

TgaRefusal TgaPreparePlanes(TgaImage& image, PlanePages pages) {
  const auto allocate = [pages](std::size_t size) {
    return static_cast<std::uint8_t*>(pages == PlanePages::kFaultedIn ? TgaAllocate(size)
                                                                      : TgaAllocateUntouched(size));
  };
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
    image.pixels = allocate(planeBytes);
    if (image.pixels == nullptr) {
      image.pixelCapacity = 0;
      return TgaRefusal::kOutOfMemory;
    }
    image.pixelCapacity = static_cast<std::uint32_t>(planeBytes);
  }
  if (layout.hasAlpha && (image.alpha == nullptr || image.alphaCapacity < count)) {
    ReleaseBuffer(image.alpha, image.alphaCapacity);
    image.alpha = allocate(count);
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
      // One read straight into the plane, then the exchange in place.
      if (!source.ReadExact(image.pixels, count * 3)) return TgaRefusal::kTruncatedPixels;
      TgaBestSwizzle().swapRedAndBlue(image.pixels, image.pixels, count);
      return TgaRefusal::kNone;
    case 32: {
      // Through the scratch buffer, a block of whole pixels at a time.
      const std::size_t blockPixels = std::min(kBlockBytes / 4, count);
      if (!EnsureScratch(image, blockPixels * 4)) return TgaRefusal::kOutOfMemory;
      for (std::size_t at = 0; at < count; at += blockPixels) {
        const std::size_t block = std::min(blockPixels, count - at);
        if (!source.ReadExact(image.rowScratch, block * 4)) return TgaRefusal::kTruncatedPixels;
        TgaBestSwizzle().splitBgra(image.rowScratch, block, image.pixels + at * 3,
                                   image.alpha + at);
      }
      return TgaRefusal::kNone;
    }
    default:
      return source.ReadExact(image.pixels, count * 2) ? TgaRefusal::kNone
                                                       : TgaRefusal::kTruncatedPixels;
  }
}

namespace {

template <int kBits>
TgaRefusal ReadPackets(TgaSource& source, TgaImage& image, bool canStepBack) {
  constexpr std::size_t kFileBytes = Depth<kBits>::kFileBytes;
  constexpr std::size_t kPlaneBytes = Depth<kBits>::kPlaneBytes;
  const std::size_t count = PixelCount(image);
  // Packets take at most 1 + kFileBytes bytes per pixel, so a small image needs no more.
  const std::size_t blockBytes = std::min(kBlockBytes, count * (1 + kFileBytes));
  if (!EnsureScratch(image, blockBytes + kReadSpare)) return TgaRefusal::kOutOfMemory;
  PacketReader reader(source, image.rowScratch, blockBytes, canStepBack);
  // Locals, so that the byte stores below need not reload them.
  const TgaSwizzleForm& swizzle = TgaBestSwizzle();
  std::uint8_t* const pixels = image.pixels;
  std::uint8_t* const alphaPlane = image.alpha;
  // Packets run on across row ends: the plane is one sequence of `count` pixels.
  for (std::size_t done = 0; done < count;) {
    const std::size_t left = count - done;
    if (!reader.Ensure(1, MinimumPacketBytes(left, kFileBytes))) {
      return TgaRefusal::kTruncatedPixels;
    }
    const std::uint8_t header = *reader.Take(1);
    const std::size_t length = (header & 0x7F) + 1u;
    if (length > left) return TgaRefusal::kPacketPastPlane;
    const bool run = header & kRunPacketBit;
    const std::size_t dataBytes = run ? kFileBytes : length * kFileBytes;
    if (!reader.Ensure(dataBytes, dataBytes + MinimumPacketBytes(left - length, kFileBytes))) {
      return TgaRefusal::kTruncatedPixels;
    }
    const std::uint8_t* data = reader.Take(dataBytes);
    std::uint8_t* rgb = pixels + done * kPlaneBytes;
    std::uint8_t* alpha = kBits == 32 ? alphaPlane + done : nullptr;
    if (length <= kFixedPixels && left > kFixedPixels) {
      StoreFixed<kBits>(data, run ? 0 : kFileBytes, rgb, alpha);
    } else if (run) {
      StoreRun<kBits>(data, length, rgb, alpha);
    } else {
      StorePixels<kBits>(data, length, rgb, alpha, swizzle);
    }
    done += length;
  }
  reader.ReturnUnused();
  return TgaRefusal::kNone;
}

}  // namespace

TgaRefusal TgaReadRunLength(TgaSource& source, TgaImage& image, bool canStepBack) {
  switch (image.bitsPerPixel) {
    case 24:
      return ReadPackets<24>(source, image, canStepBack);
    case 32:
      return ReadPackets<32>(source, image, canStepBack);
    default:
      return ReadPackets<16>(source, image, canStepBack);
  }
}

TgaRefusal TgaTurnUpsideDown(TgaImage& image) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const std::size_t rowBytes = width * TgaLayoutFor(image.bitsPerPixel).planeBytes;
  if (!EnsureScratch(image, rowBytes)) return TgaRefusal::kOutOfMemory;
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
