#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pictures of a web page: tiles encoded in memory as the browser takes them.
namespace panomix::cli {

// The JPEG quality a tile is encoded at unless told otherwise. On the demo's three cubes
// (bench/web_quality_tool) every tile keeps at least 34 dB of PSNR against its stored
// pixels, half of them 38 dB, and the page is under a third of the cube file; 95 gains
// 3 dB on the worst tile for twice the bytes, 85 loses 2 dB for three quarters of them.
inline constexpr int kDefaultWebQuality = 90;

struct EncodedPicture {
  const char* mime = "";       // "image/jpeg" or "image/png"
  const char* extension = "";  // ".jpg" or ".png"
  std::vector<std::uint8_t> bytes;
};

// `side` x `side` red, green, blue, alpha pixels, top row first, as a PNG file in memory.
bool EncodePngRgba(const std::uint8_t* rgba, int side, std::vector<std::uint8_t>& out,
                   std::string& why);

// The same pixels' red, green and blue (alpha ignored) as a baseline JPEG at `quality`
// (1 to 100).
bool EncodeJpegRgba(const std::uint8_t* rgba, int side, int quality, std::vector<std::uint8_t>& out,
                    std::string& why);

// A tile as the smaller of JPEG at `quality` and PNG; PNG alone when some pixel is not
// opaque, since JPEG keeps no alpha.
bool EncodeTilePicture(const std::uint8_t* rgba, int side, int quality, EncodedPicture& out,
                       std::string& why);

// Bytes as base64 text, for a data: URL.
std::string Base64(const std::vector<std::uint8_t>& bytes);

}  // namespace panomix::cli
