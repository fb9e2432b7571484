/*
 * Turns a cube file's tile records into pixels and faces. DecodeConverted fetches a record's bytes
 * through the reader's TileData and either copies them or expands the LZW stream to the tile's
 * converted size. DecodeTile passes those bytes to StoredPixelsToRgba, together with the palette
 * colours when the reader marked them usable. AssembleFace lays the sixteen tiles out four to a
 * row in one RGB image, scaling each decoded tile up or drawing a checkerboard in its place. A
 * decoder reuses its LZW coder and its converted-bytes buffer on every call, so each call
 * overwrites what the previous one left there.
 */
#include "cubefile/TileDecoder.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "cubefile/CubeFileReader.h"
#include "foundation/CheckedMath.h"
#include "foundation/Endian.h"
#include "pixel/ColorKey.h"

namespace panomix {
namespace {

// The alpha nibble below which the build's conversions treat a 4444 pixel as the key.
constexpr unsigned kTransparentNibble = 8;
// DrawChecker divides each tile side by this to get its square size, so a tile shows 8 x 8
// squares.
constexpr int kCheckerSquaresPerTile = 8;

void Put(std::uint8_t* p, unsigned red, unsigned green, unsigned blue, bool key) {
  p[0] = static_cast<std::uint8_t>(red);
  p[1] = static_cast<std::uint8_t>(green);
  p[2] = static_cast<std::uint8_t>(blue);
  // The colour channels are kept even for key pixels, so callers that ignore alpha see the key
  // colour.
  p[3] = key ? kKeyAlpha : kOpaqueAlpha;
}

bool IsKeyColor(const std::uint8_t* rgb) {
  return std::equal(rgb, rgb + 3, kColorKeyRgb);
}

// Pixels of 16-bit words: `channels` gives a word's colour and whether it is the key.
template <typename Channels>
void WordsToRgba(const std::uint8_t* stored, std::size_t pixelCount, std::uint8_t* rgba,
                 Channels channels) {
  for (std::size_t i = 0; i < pixelCount; ++i)
    channels(LoadLE16(stored + 2 * i), rgba + 4 * i);
}

// Bytes of red, green and blue `step` apart, keyed by their colour.
void BytesToRgba(const std::uint8_t* stored, std::size_t pixelCount, std::size_t step,
                 std::uint8_t* rgba) {
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t* p = stored + step * i;
    Put(rgba + 4 * i, p[0], p[1], p[2], IsKeyColor(p));
  }
}

}  // namespace

bool StoredPixelsToRgba(CubeFormat format, const std::uint8_t* stored, std::size_t pixelCount,
                        const std::uint8_t (*colors)[3], std::uint8_t* rgba) {
  switch (CubeFormatLayout(format)) {
    case kLayoutPal8:
      if (colors == nullptr) return false;
      for (std::size_t i = 0; i < pixelCount; ++i) {
        // The key test looks at the palette entry's colour, not at the index, so any entry holding
        // the key colour is transparent.
        const std::uint8_t* c = colors[stored[i]];
        Put(rgba + 4 * i, c[0], c[1], c[2], IsKeyColor(c));
      }
      return true;
    case kLayout555:
      WordsToRgba(stored, pixelCount, rgba, [](unsigned w, std::uint8_t* p) {
        // The levels are the 5-bit value times 8, so 0x7FFF gives 248 in each channel, never 255.
        Put(p, (w >> 10 & 0x1F) * 8, (w >> 5 & 0x1F) * 8, (w & 0x1F) * 8, w == kKey555);
      });
      return true;
    case kLayout1555:
      WordsToRgba(stored, pixelCount, rgba, [](unsigned w, std::uint8_t* p) {
        // A clear top bit marks the key, whatever the colour bits say.
        Put(p, (w >> 10 & 0x1F) * 8, (w >> 5 & 0x1F) * 8, (w & 0x1F) * 8, (w & 0x8000) == 0);
      });
      return true;
    case kLayout565:
      WordsToRgba(stored, pixelCount, rgba, [](unsigned w, std::uint8_t* p) {
        // Green has 6 bits and is multiplied by 4, so its highest level is 63 x 4 = 252.
        Put(p, (w >> 11 & 0x1F) * 8, (w >> 5 & 0x3F) * 4, (w & 0x1F) * 8, w == kKey565);
      });
      return true;
    case kLayout4444:
      WordsToRgba(stored, pixelCount, rgba, [](unsigned w, std::uint8_t* p) {
        // The alpha nibble is the top four bits. For example, 0x7FFF has nibble 7, which is below
        // 8, so it is the key.
        Put(p, (w >> 8 & 0xF) * 16, (w >> 4 & 0xF) * 16, (w & 0xF) * 16,
            (w >> 12) < kTransparentNibble);
      });
      return true;
    case kLayout888:
      BytesToRgba(stored, pixelCount, 3, rgba);
      return true;
    case kLayout8888:
      // The fourth byte is stepped over and never read; alpha comes only from the key colour test.
      BytesToRgba(stored, pixelCount, 4, rgba);
      return true;
    default:
      return false;
  }
}

bool TileDecoder::DecodeConverted(const CubeFileCube& cube, int face, int tile,
                                  std::vector<std::uint8_t>& converted) {
  converted.clear();
  // Checking the face and tile first keeps the face and tile array indexing in range.
  if (!ValidFace(face) || !ValidTile(tile)) return false;
  const CubeFileTile& record = cube.faces[face - 1].tiles[tile];
  const std::span<const std::uint8_t> data = reader_.TileData(record);
  // TileData is empty for every record without sound pixel data, so only raw and LZW tiles get
  // past this line.
  if (data.empty()) return false;
  const std::uint32_t size = cube.ConvertedSize(face, tile);
  converted.resize(size);
  if (record.encoding == TileEncoding::kRaw) {
    std::memcpy(converted.data(), data.data(), size);
    return true;
  }
  // The expansion must fill exactly the converted size. On failure the buffer is cleared, as the
  // header promises.
  if (!lzw_.Decode(converted.data(), data.data(), size, data.size()).Ok()) {
    converted.clear();
    return false;
  }
  return true;
}

TileState TileDecoder::DecodeTile(const CubeFileCube& cube, int face, int tile,
                                  DecodedTile& decoded) {
  decoded.rgba.clear();
  // Starting at kUnreadable means every early return that does not set the state reports the tile
  // as unreadable.
  decoded.state = TileState::kUnreadable;
  decoded.side = 0;
  if (!ValidFace(face) || !ValidTile(tile)) return decoded.state;
  const CubeFileFace& tiles = cube.faces[face - 1];
  // The side is set before the encoding is examined, so it is known for every state.
  decoded.side = tiles.Resolution(tile);
  const TileEncoding encoding = tiles.tiles[tile].encoding;
  if (encoding == TileEncoding::kNotStored) return decoded.state = TileState::kNotStored;
  if (encoding == TileEncoding::kNoPixels) return decoded.state = TileState::kNoPixels;
  if (!DecodeConverted(cube, face, tile, converted_)) return decoded.state;
  // For example, r = 256 gives 65536 pixels and 262144 RGBA bytes.
  const std::size_t count = static_cast<std::size_t>(decoded.side) * decoded.side;
  const CubeFilePalette& palette = reader_.Palette();
  decoded.rgba.resize(count * 4);
  if (!StoredPixelsToRgba(cube.format, converted_.data(), count,
                          palette.colorsUsable ? palette.colors : nullptr, decoded.rgba.data())) {
    decoded.rgba.clear();
    return decoded.state;
  }
  return decoded.state = TileState::kPixels;
}

void TileDecoder::DecodeFace(const CubeFileCube& cube, int face, DecodedFace& decoded) {
  for (int t = 0; t < kTilesPerFace; ++t)
    DecodeTile(cube, face, t, decoded.tiles[t]);
}

int FaceImageSide(const CubeFileCube& cube, int face) {
  if (!ValidFace(face)) return 0;
  const CubeFileFace& tiles = cube.faces[face - 1];
  int largest = 0;
  for (int t = 0; t < kTilesPerFace; ++t) {
    // Only tiles with sound pixel data count. For example, tiles of 128 and 512 give 512 x 4 =
    // 2048.
    if (tiles.tiles[t].HasPixels()) largest = std::max(largest, tiles.Resolution(t));
  }
  return largest * kTilesPerRow;
}

namespace {

void DrawChecker(FaceImage& image, int x0, int y0, int tileSide) {
  // The max keeps the square at least 1 pixel when tileSide is below 8, so CheckerLevel never
  // divides by zero.
  const int square = std::max(1, tileSide / kCheckerSquaresPerTile);
  for (int y = 0; y < tileSide; ++y) {
    // The byte where this row of the tile starts: pixel (y0 + y) x side + x0, at 3 bytes a pixel.
    std::uint8_t* row = &image.rgb[(static_cast<std::size_t>(y0 + y) * image.side + x0) * 3];
    for (int x = 0; x < tileSide; ++x)
      std::memset(row + 3 * x, CheckerLevel(x, y, square, kFaceCheckerLevels), 3);
  }
}

// Pixel repetition by `tileSide / r` in both directions; alpha is left out.
void DrawScaled(FaceImage& image, int x0, int y0, int tileSide, const DecodedTile& tile) {
  const int r = tile.side;
  // AssembleFace has already checked that tileSide is a multiple of r. For example, 512 / 128
  // gives a scale of 4, so each source pixel fills 4 x 4.
  const int scale = tileSide / r;
  for (int y = 0; y < tileSide; ++y) {
    const std::uint8_t* source = &tile.rgba[static_cast<std::size_t>(y / scale) * r * 4];
    std::uint8_t* row = &image.rgb[(static_cast<std::size_t>(y0 + y) * image.side + x0) * 3];
    for (int x = 0; x < tileSide; ++x)
      std::memcpy(row + 3 * x, source + (x / scale) * 4, 3);
  }
}

}  // namespace

bool AssembleFace(TileDecoder& decoder, const CubeFileCube& cube, int face, int side,
                  FaceImage& image) {
  // The side must split evenly into four tiles per row.
  if (!ValidFace(face) || side <= 0 || side % kTilesPerRow != 0) return false;
  const int tileSide = side / kTilesPerRow;
  const CubeFileFace& tiles = cube.faces[face - 1];
  for (int t = 0; t < kTilesPerFace; ++t) {
    // Divisibility is checked for every tile before anything is drawn, so a failing face leaves
    // the image untouched.
    if (tiles.tiles[t].HasPixels() && tileSide % tiles.Resolution(t) != 0) return false;
  }
  std::size_t bytes = 0;
  // Guards side x side x 3 against size_t overflow.
  if (!CheckedMul(static_cast<std::size_t>(side), static_cast<std::size_t>(side), 3, bytes)) {
    return false;
  }
  image.side = side;
  image.rgb.assign(bytes, 0);
  image.drawnTiles = 0;
  DecodedTile decoded;
  for (int t = 0; t < kTilesPerFace; ++t) {
    // Tile t sits at column t % 4 and row t / 4. For example, tile 6 is at column 2, row 1.
    const int x0 = (t % kTilesPerRow) * tileSide;
    const int y0 = (t / kTilesPerRow) * tileSide;
    if (decoder.DecodeTile(cube, face, t, decoded) == TileState::kPixels) {
      DrawScaled(image, x0, y0, tileSide, decoded);
      image.drawnTiles = static_cast<std::uint16_t>(image.drawnTiles | (1u << t));
    } else {
      // Unstored tiles, tiles without pixel data and tiles that fail to decode all get the
      // checkerboard.
      DrawChecker(image, x0, y0, tileSide);
    }
  }
  return true;
}

}  // namespace panomix
