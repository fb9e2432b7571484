// Colour-mapped (types 1 and 9) and grey (types 3 and 11) TGA files, which image programs
// write on their own for images of few colours or no colour. Each pixel becomes red, green,
// blue (and alpha where the map or the grey pixel has it) as it is read.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "image/ImageDecode.h"
#include "image/TgaHeader.h"

namespace panomix {
namespace {

constexpr std::uint8_t kTopFirstBit = 0x20;

struct MappedHeader : TgaFileHeader {
  bool Mapped() const { return imageType == 1 || imageType == 9; }
  bool RunLength() const { return imageType == 9 || imageType == 11; }
  std::size_t PixelBytes() const { return bitsPerPixel / 8u; }
  std::size_t MapEntryBytes() const { return (mapEntryBits + 7u) / 8u; }
  bool HasAlpha() const { return Mapped() ? mapEntryBits == 32 : bitsPerPixel == 16; }
};

// Reads through a small buffer, so that pixel-sized reads do not each reach the input.
class ByteFeed {
 public:
  explicit ByteFeed(ImageInput& input) : input_(input) {}
  bool Take(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (at_ == end_) {
        end_ = input_.Read(block_.data(), block_.size());
        at_ = 0;
        if (end_ == 0) return false;
      }
      const std::size_t step = std::min(count, end_ - at_);
      std::memcpy(out, block_.data() + at_, step);
      at_ += step;
      out += step;
      count -= step;
    }
    return true;
  }

 private:
  ImageInput& input_;
  std::array<std::uint8_t, 16384> block_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

bool ReadHeader(ImageInput& input, MappedHeader& header, ImageLoadError& why) {
  std::uint8_t bytes[kTgaHeaderBytes];
  if (input.Read(bytes, sizeof bytes) != sizeof bytes) {
    return Refuse(why, ImageLoadErrorKind::kCorrupt, "TGA: the header is cut short");
  }
  static_cast<TgaFileHeader&>(header) = ParseTgaHeader(bytes);
  return true;
}

bool CheckHeader(const MappedHeader& header, ImageLoadError& why) {
  const std::string depth = std::to_string(header.bitsPerPixel);
  if (header.Mapped()) {
    if (header.colorMapType != 1 || header.mapLength == 0) {
      return Refuse(why, ImageLoadErrorKind::kCorrupt, "TGA: a colour-mapped image without a map");
    }
    if (header.bitsPerPixel != 8 && header.bitsPerPixel != 16) {
      return Refuse(why, ImageLoadErrorKind::kUnsupported,
                    "TGA: colour indices of " + depth + " bits (8 and 16 are read)");
    }
    const unsigned entry = header.mapEntryBits;
    if (entry != 15 && entry != 16 && entry != 24 && entry != 32) {
      return Refuse(why, ImageLoadErrorKind::kUnsupported,
                    "TGA: colour-map entries of " + std::to_string(entry) +
                        " bits (15, 16, 24 and 32 are read)");
    }
  } else if (header.bitsPerPixel != 8 && header.bitsPerPixel != 16) {
    return Refuse(why, ImageLoadErrorKind::kUnsupported,
                  "TGA: grey pixels of " + depth + " bits (8, and 16 with alpha, are read)");
  }
  return true;
}

// The colour map as red, green, blue, alpha entries.
bool ReadColorMap(ByteFeed& feed, const MappedHeader& header,
                  std::vector<std::array<std::uint8_t, 4>>& map, ImageLoadError& why) {
  map.resize(header.mapLength);
  std::uint8_t entry[4] = {};
  for (auto& color : map) {
    if (!feed.Take(entry, header.MapEntryBytes())) {
      return Refuse(why, ImageLoadErrorKind::kCorrupt, "TGA: the file ends inside the colour map");
    }
    if (header.mapEntryBits <= 16) {
      const unsigned word = entry[0] | entry[1] << 8;
      const auto widen = [](unsigned five) {
        return static_cast<std::uint8_t>(five << 3 | five >> 2);
      };
      color = {widen(word >> 10 & 31), widen(word >> 5 & 31), widen(word & 31), 255};
    } else {
      color = {entry[2], entry[1], entry[0],
               header.mapEntryBits == 32 ? entry[3] : std::uint8_t{255}};
    }
  }
  return true;
}

// Turns one file pixel into plane bytes; false for an index outside the map.
class PixelWriter {
 public:
  PixelWriter(const MappedHeader& header, const std::vector<std::array<std::uint8_t, 4>>& map,
              TgaImage& image)
      : header_(header), map_(map), image_(image) {}

  bool Put(std::size_t index, const std::uint8_t* pixel, ImageLoadError& why) const {
    const std::size_t width = header_.width;
    const std::size_t fileRow = index / width;
    const std::size_t row =
        (header_.descriptor & kTopFirstBit) ? fileRow : header_.height - 1 - fileRow;
    const std::size_t at = row * width + index % width;
    std::uint8_t* rgb = image_.pixels + at * 3;
    if (!header_.Mapped()) {
      rgb[0] = rgb[1] = rgb[2] = pixel[0];
      if (header_.HasAlpha()) image_.alpha[at] = pixel[1];
      return true;
    }
    const unsigned value = header_.bitsPerPixel == 8 ? pixel[0] : pixel[0] | pixel[1] << 8;
    if (value < header_.mapFirst || value - header_.mapFirst >= map_.size()) {
      return Refuse(why, ImageLoadErrorKind::kCorrupt,
                    "TGA: colour index " + std::to_string(value) +
                        " lies outside the colour map (" + std::to_string(header_.mapFirst) +
                        " to " + std::to_string(header_.mapFirst + map_.size() - 1) + ")");
    }
    const auto& color = map_[value - header_.mapFirst];
    std::memcpy(rgb, color.data(), 3);
    if (header_.HasAlpha()) image_.alpha[at] = color[3];
    return true;
  }

 private:
  const MappedHeader& header_;
  const std::vector<std::array<std::uint8_t, 4>>& map_;
  TgaImage& image_;
};

bool CutShort(ImageLoadError& why) {
  return Refuse(why, ImageLoadErrorKind::kCorrupt, "TGA: the file ends inside the pixel data");
}

bool ReadUncompressed(ByteFeed& feed, const MappedHeader& header, const PixelWriter& writer,
                      ImageLoadError& why) {
  const std::size_t count = std::size_t{header.width} * header.height;
  std::uint8_t pixel[2] = {};
  for (std::size_t i = 0; i < count; ++i) {
    if (!feed.Take(pixel, header.PixelBytes())) return CutShort(why);
    if (!writer.Put(i, pixel, why)) return false;
  }
  return true;
}

// Packets may cross row ends but not the end of the image.
bool ReadRunLength(ByteFeed& feed, const MappedHeader& header, const PixelWriter& writer,
                   ImageLoadError& why) {
  const std::size_t count = std::size_t{header.width} * header.height;
  std::uint8_t pixel[2] = {};
  for (std::size_t i = 0; i < count;) {
    std::uint8_t packet = 0;
    if (!feed.Take(&packet, 1)) return CutShort(why);
    const std::size_t length = (packet & 0x7F) + 1u;
    if (length > count - i) {
      return Refuse(why, ImageLoadErrorKind::kCorrupt, "TGA: a packet reaches past the last pixel");
    }
    const bool run = (packet & 0x80) != 0;
    for (std::size_t n = 0; n < length; ++n, ++i) {
      if ((n == 0 || !run) && !feed.Take(pixel, header.PixelBytes())) return CutShort(why);
      if (!writer.Put(i, pixel, why)) return false;
    }
  }
  return true;
}

// The fewest bytes of pixel data the image can take: refused before allocating when the
// file holds less.
std::uint64_t MinimumPixelBytes(const MappedHeader& header) {
  const std::uint64_t count = std::uint64_t{header.width} * header.height;
  if (!header.RunLength()) return count * header.PixelBytes();
  return (count + 127) / 128 * (1 + header.PixelBytes());
}

}  // namespace

// Every file TgaLoadFile has always read, whatever its other header bytes, still goes to it.
bool IsTrueColorTga(std::span<const std::uint8_t> head) {
  return head.size() > 2 && (head[2] == 2 || head[2] == 10);
}

// TGA has no signature; for the other kinds, a colour-map flag of 0 or 1 and one of the
// image types they use are as close as the header comes to one.
bool SniffTga(std::span<const std::uint8_t> head) {
  if (IsTrueColorTga(head)) return true;
  if (head.size() < kTgaHeaderBytes || head[1] > 1) return false;
  return head[2] == 1 || head[2] == 3 || head[2] == 9 || head[2] == 11;
}

bool DecodeTgaMappedOrGrey(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                           ImageLoadError& why) {
  MappedHeader header;
  if (!ReadHeader(input, header, why) || !CheckHeader(header, why)) return false;
  if (!CheckImageSize(header.width, header.height, header.HasAlpha(), limits, why)) return false;
  const std::uint64_t mapBytes =
      header.colorMapType == 1 ? std::uint64_t{header.mapLength} * header.MapEntryBytes() : 0;
  const std::uint64_t before = kTgaHeaderBytes + header.idLength + mapBytes;
  if (input.Size() < before + MinimumPixelBytes(header)) {
    return Refuse(why, ImageLoadErrorKind::kCorrupt,
                  "TGA: the file is too short for a " + std::to_string(header.width) + "x" +
                      std::to_string(header.height) + " image");
  }
  if (!PrepareDecodedImage(image, header.width, header.height, header.HasAlpha(), limits, why)) {
    return false;
  }
  // A grey image may carry a colour map it does not use, of any entry size: skipped unread.
  if (!input.Seek(header.Mapped() ? kTgaHeaderBytes + header.idLength : before)) {
    return Refuse(why, ImageLoadErrorKind::kCorrupt, "TGA: the file ends inside the colour map");
  }
  ByteFeed feed(input);
  std::vector<std::array<std::uint8_t, 4>> map;
  if (header.Mapped() && !ReadColorMap(feed, header, map, why)) return false;
  const PixelWriter writer(header, map, image);
  return header.RunLength() ? ReadRunLength(feed, header, writer, why)
                            : ReadUncompressed(feed, header, writer, why);
}

}  // namespace panomix
