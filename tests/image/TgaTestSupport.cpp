/*
 * Builds TGA files byte by byte from synthetic pictures and loads bytes back through a chosen kind
 * of stream, so that tests can compare the result with known planes. MakePicture fills the
 * expected planes, FilePixel turns a plane pixel into file byte order, and PlaneIndex maps file
 * order onto plane rows, flipping them for bottom-up files. The two encoders build pixel data from
 * those pieces, and MakePictureFile puts a header in front of it. LoadBytes hands the bytes to
 * TgaLoadStream, and PlaneOf and AlphaOf copy a loaded record's buffers back out for comparison.
 */
#include "TgaTestSupport.h"

#include <cstring>
#include <random>

#include "foundation/Endian.h"

namespace panomix::test {

Bytes HeaderBytes(const TgaHeaderFields& header) {
  // Multi-byte fields are written little-endian at offsets 3, 5, 8, 10, 12 and 14.
  Bytes bytes(18);
  bytes[0] = header.idLength;
  bytes[1] = header.colorMapType;
  bytes[2] = header.imageType;
  StoreLE16(&bytes[3], header.colorMapFirst);
  StoreLE16(&bytes[5], header.colorMapLength);
  bytes[7] = header.colorMapEntryBits;
  StoreLE16(&bytes[8], header.xOrigin);
  StoreLE16(&bytes[10], header.yOrigin);
  StoreLE16(&bytes[12], header.width);
  StoreLE16(&bytes[14], header.height);
  bytes[16] = header.bitsPerPixel;
  bytes[17] = header.descriptor;
  return bytes;
}

Bytes MakeTga(const TgaHeaderFields& header, const Bytes& rest) {
  const Bytes head = HeaderBytes(header);
  Bytes bytes;
  bytes.reserve(head.size() + rest.size());
  bytes.insert(bytes.end(), head.begin(), head.end());
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

Bytes Picture::FilePixel(std::size_t i) const {
  // A 16-bit plane already holds the file's word bytes and is copied unchanged; 24-bit and 32-bit
  // pixels are reversed to blue, green, red.
  if (bitsPerPixel == 16) return {plane[i * 2], plane[i * 2 + 1]};
  Bytes pixel = {plane[i * 3 + 2], plane[i * 3 + 1], plane[i * 3]};
  if (bitsPerPixel == 32) pixel.push_back(alpha[i]);
  return pixel;
}

Picture MakePicture(int width, int height, int bitsPerPixel, std::uint32_t seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.bitsPerPixel = bitsPerPixel;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const std::size_t planeBytes = bitsPerPixel == 16 ? 2 : 3;
  picture.plane.resize(count * planeBytes);
  if (bitsPerPixel == 32) picture.alpha.resize(count);
  std::mt19937 random(seed);
  // One byte longer than a plane pixel; the last byte becomes the alpha value for 32 bits.
  Bytes value(planeBytes + 1);
  for (std::size_t i = 0; i < count; ++i) {
    // Stretches of 1 to 200 pixels alternate between one repeated value and noise.
    const std::size_t stretch = i / 37 + i / 191;
    // The check on i == 0 makes the first pixel draw a value; otherwise it would copy the zero
    // bytes of `value`.
    if (i == 0 || stretch % 2 == 1 || random() % 5 == 0) {
      for (auto& byte : value)
        byte = static_cast<std::uint8_t>(random());
    }
    std::memcpy(&picture.plane[i * planeBytes], value.data(), planeBytes);
    if (bitsPerPixel == 32) picture.alpha[i] = value[planeBytes];
  }
  return picture;
}

namespace {

// The index in the plane of the n-th pixel in file order.
std::size_t PlaneIndex(const Picture& picture, std::size_t n, bool bottomUp) {
  const std::size_t width = static_cast<std::size_t>(picture.width);
  const std::size_t row = n / width;
  // In a bottom-up file, file row r is plane row height - 1 - r; with height 4, the first file row
  // is plane row 3.
  const std::size_t fileRow = bottomUp ? picture.height - 1 - row : row;
  return fileRow * width + n % width;
}

}  // namespace

Bytes EncodeUncompressed(const Picture& picture, bool bottomUp) {
  Bytes out;
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  for (std::size_t n = 0; n < count; ++n) {
    const Bytes pixel = picture.FilePixel(PlaneIndex(picture, n, bottomUp));
    out.insert(out.end(), pixel.begin(), pixel.end());
  }
  return out;
}

Bytes EncodeRunLength(const Picture& picture, bool bottomUp) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  std::vector<Bytes> pixels;
  for (std::size_t n = 0; n < count; ++n) {
    pixels.push_back(picture.FilePixel(PlaneIndex(picture, n, bottomUp)));
  }
  // The cap of 128 matches a packet header, which stores the count minus one in 7 bits.
  const auto runAt = [&](std::size_t n) {
    std::size_t length = 1;
    while (n + length < count && length < 128 && pixels[n + length] == pixels[n])
      ++length;
    return length;
  };
  Bytes out;
  for (std::size_t n = 0; n < count;) {
    const std::size_t run = runAt(n);
    if (run >= 2) {
      // A run packet sets the high bit and carries a single pixel; for example, 3 equal pixels
      // give header 0x82.
      out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), pixels[n].begin(), pixels[n].end());
      n += run;
      continue;
    }
    std::size_t length = 1;
    // A raw packet grows until the next pixel starts a run of 2 or more; for A B C C this gives a
    // raw packet A B (header 1), then a run packet C (header 0x81).
    while (n + length < count && length < 128 && runAt(n + length) < 2)
      ++length;
    out.push_back(static_cast<std::uint8_t>(length - 1));
    for (std::size_t k = n; k < n + length; ++k) {
      out.insert(out.end(), pixels[k].begin(), pixels[k].end());
    }
    n += length;
  }
  return out;
}

Bytes MakePictureFile(const Picture& picture, bool runLength, bool bottomUp) {
  TgaHeaderFields header;
  // In TGA, type 10 is run-length true-colour and type 2 is uncompressed true-colour.
  header.imageType = runLength ? 10 : 2;
  header.width = static_cast<std::uint16_t>(picture.width);
  header.height = static_cast<std::uint16_t>(picture.height);
  header.bitsPerPixel = static_cast<std::uint8_t>(picture.bitsPerPixel);
  // Descriptor bit 0x20 marks the top row as first; 0 means the rows are stored bottom row first.
  header.descriptor = bottomUp ? 0x00 : 0x20;
  return MakeTga(header, runLength ? EncodeRunLength(picture, bottomUp)
                                   : EncodeUncompressed(picture, bottomUp));
}

UnseekableStream::Buffer::Buffer(Bytes bytes) : bytes_(std::move(bytes)) {
  char* begin = reinterpret_cast<char*>(bytes_.data());
  // Only the get area is set and seekoff is not overridden, so seeks and size queries fail with
  // the default streambuf behaviour.
  setg(begin, begin, begin + bytes_.size());
}

std::istringstream SeekableStream(const Bytes& bytes) {
  return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
}

const char* StreamKindName(StreamKind kind) {
  return kind == StreamKind::kSeekable ? "seekable stream" : "unseekable stream";
}

TgaImage* LoadBytes(const Bytes& bytes, StreamKind kind, TgaImage* reuse, TgaRefusal* why) {
  // The stream lives only for this call, so TgaLoadStream must finish reading before it returns.
  if (kind == StreamKind::kSeekable) {
    std::istringstream stream = SeekableStream(bytes);
    return TgaLoadStream(stream, reuse, why);
  }
  UnseekableStream stream(bytes);
  return TgaLoadStream(stream.Stream(), reuse, why);
}

Bytes PlaneOf(const TgaImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  // The length is computed from the record's own width, height and depth, so the record must hold
  // a loaded image.
  const std::size_t bytes = count * (image.bitsPerPixel == 16 ? 2 : 3);
  return Bytes(image.pixels, image.pixels + bytes);
}

Bytes AlphaOf(const TgaImage& image) {
  // An empty result for non-32-bit records matches Picture::alpha, which stays empty for 16 and 24
  // bits.
  if (image.bitsPerPixel != 32 || image.alpha == nullptr) return {};
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  return Bytes(image.alpha, image.alpha + count);
}

}  // namespace panomix::test
