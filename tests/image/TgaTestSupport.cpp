#include "TgaTestSupport.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <random>

#include "foundation/Endian.h"

namespace panomix::test {
namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t RotateRight(std::uint32_t v, int n) {
  return (v >> n) | (v << (32 - n));
}

void CompressBlock(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t{block[i * 4]} << 24) | (std::uint32_t{block[i * 4 + 1]} << 16) |
           (std::uint32_t{block[i * 4 + 2]} << 8) | block[i * 4 + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<std::uint32_t, 8> v = state;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
    const std::uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + choose + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
    const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    const std::uint32_t t2 = s0 + majority;
    v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (int i = 0; i < 8; ++i)
    state[i] += v[i];
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64)
    CompressBlock(state, bytes.data() + at);
  // The tail, a 1 bit, zeros, and the length in bits in the last 8 bytes.
  std::uint8_t tail[128] = {};
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) std::memcpy(tail, bytes.data() + whole, rest);
  tail[rest] = 0x80;
  const std::size_t tailBytes = rest + 9 <= 64 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i)
    tail[tailBytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t at = 0; at < tailBytes; at += 64)
    CompressBlock(state, tail + at);
  std::string hex;
  for (std::uint32_t word : state) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

Bytes HeaderBytes(const TgaHeaderFields& header) {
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
  Bytes value(planeBytes + 1);
  for (std::size_t i = 0; i < count; ++i) {
    // Stretches of 1 to 200 pixels alternate between one repeated value and noise.
    const std::size_t stretch = i / 37 + i / 191;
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
      out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), pixels[n].begin(), pixels[n].end());
      n += run;
      continue;
    }
    std::size_t length = 1;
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
  header.imageType = runLength ? 10 : 2;
  header.width = static_cast<std::uint16_t>(picture.width);
  header.height = static_cast<std::uint16_t>(picture.height);
  header.bitsPerPixel = static_cast<std::uint8_t>(picture.bitsPerPixel);
  header.descriptor = bottomUp ? 0x00 : 0x20;
  return MakeTga(header, runLength ? EncodeRunLength(picture, bottomUp)
                                   : EncodeUncompressed(picture, bottomUp));
}

UnseekableStream::Buffer::Buffer(Bytes bytes) : bytes_(std::move(bytes)) {
  char* begin = reinterpret_cast<char*>(bytes_.data());
  setg(begin, begin, begin + bytes_.size());
}

std::istringstream SeekableStream(const Bytes& bytes) {
  return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
}

const char* StreamKindName(StreamKind kind) {
  return kind == StreamKind::kSeekable ? "seekable stream" : "unseekable stream";
}

TgaImage* LoadBytes(const Bytes& bytes, StreamKind kind, TgaImage* reuse, TgaRefusal* why) {
  if (kind == StreamKind::kSeekable) {
    std::istringstream stream = SeekableStream(bytes);
    return TgaLoadStream(stream, reuse, why);
  }
  UnseekableStream stream(bytes);
  return TgaLoadStream(stream.Stream(), reuse, why);
}

Bytes PlaneOf(const TgaImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  const std::size_t bytes = count * (image.bitsPerPixel == 16 ? 2 : 3);
  return Bytes(image.pixels, image.pixels + bytes);
}

Bytes AlphaOf(const TgaImage& image) {
  if (image.bitsPerPixel != 32 || image.alpha == nullptr) return {};
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  return Bytes(image.alpha, image.alpha + count);
}

}  // namespace panomix::test
