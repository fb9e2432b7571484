#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/Lzw.h"
#include "cubefile/CubeFileFormat.h"
#include "pixel/PixelFormat.h"

// Tiles of a cube file turned into pixels: the one place that expands LZW records, reads
// the storage formats and knows which stored pixel is the colour key. `extract`, `render`,
// the viewer and the web export all draw from it; the reader only parses and checks.
namespace panomix {

class CubeFileReader;
struct CubeFileCube;

// What one tile gives a picture.
enum class TileState : std::uint8_t {
  kPixels,      // decoded
  kNotStored,   // the face's tile mask leaves it out
  kNoPixels,    // stored without pixel data ("CompressedFractalFIF")
  kUnreadable,  // stored, but its record is damaged, or its palette could not be read
};

// Alpha of a decoded pixel: the colour key is transparent, every other pixel opaque.
inline constexpr std::uint8_t kKeyAlpha = 0;
inline constexpr std::uint8_t kOpaqueAlpha = 255;

struct DecodedTile {
  TileState state = TileState::kNotStored;
  int side = 0;                    // its stored resolution r, known whatever the state
  std::vector<std::uint8_t> rgba;  // r x r red, green, blue, alpha, top row first; kPixels only
};

struct DecodedFace {
  DecodedTile tiles[kTilesPerFace];  // row by row, four to a row
};

// Expands `pixelCount` stored pixels of `format` to red, green, blue, alpha bytes. 555 and
// 565 channels stand for the 8-bit levels of their bit positions (v x 8, a 6-bit green x 4),
// 4444 channels for v x 16, palette indices for their `colors` entries; 888 is copied and
// 8888 keeps red, green and blue. Alpha is kKeyAlpha where the pixel is the colour key in
// the format's form of it (the key word of 555 and 565, a clear alpha bit of 1555, an alpha
// nibble below 8 of 4444, magenta otherwise) and kOpaqueAlpha elsewhere. False for formats
// without pixels and for palette formats without `colors`.
bool StoredPixelsToRgba(CubeFormat format, const std::uint8_t* stored, std::size_t pixelCount,
                        const std::uint8_t (*colors)[3], std::uint8_t* rgba);

// Decodes the tiles of one file's cubes. It reads through the reader, which must outlive
// it, and keeps its LZW dictionary and one tile's expanded bytes from call to call, so one
// decoder serves one thread; threads that decode at once take a decoder each.
class TileDecoder {
 public:
  explicit TileDecoder(const CubeFileReader& reader) : reader_(reader) {}

  // The converted bytes of a tile with pixels (bytes per pixel x r x r, the LZW stream
  // expanded), into `converted`. False, with `converted` empty, for any other tile.
  bool DecodeConverted(const CubeFileCube& cube, int face, int tile,
                       std::vector<std::uint8_t>& converted);
  // Tile `tile` (0 to 15) of face `face` (1 to 6) at its stored resolution.
  TileState DecodeTile(const CubeFileCube& cube, int face, int tile, DecodedTile& decoded);
  // Every tile of a face, each at its stored resolution.
  void DecodeFace(const CubeFileCube& cube, int face, DecodedFace& decoded);

 private:
  const CubeFileReader& reader_;
  LzwCoder lzw_;
  std::vector<std::uint8_t> converted_;
};

// The grey levels of a checkerboard's squares: those whose column plus row is even, and
// the others.
struct CheckerLevels {
  std::uint8_t even;
  std::uint8_t odd;
};

// The checkerboard that stands in for a tile without pixels: the level at (x, y) of a
// board of `square`-pixel squares. Pictures of faces draw it in kFaceCheckerLevels.
inline std::uint8_t CheckerLevel(int x, int y, int square, CheckerLevels levels) {
  return ((x / square + y / square) & 1) ? levels.odd : levels.even;
}
inline constexpr CheckerLevels kFaceCheckerLevels = {0x80, 0xC0};

// 4 x the largest resolution among the face's tiles with pixels, or 0 when none has any.
int FaceImageSide(const CubeFileCube& cube, int face);

// A face drawn from its tiles.
struct FaceImage {
  int side = 0;
  std::vector<std::uint8_t> rgb;  // side x side red, green, blue pixels, top row first
  std::uint16_t drawnTiles = 0;   // bit t set: tile t was drawn from its pixels
};

// Draws face `face` (1 to 6) at `side` pixels: every tile with pixels scaled up by
// repeating pixels to side / 4 (the colour key in its colour), every other tile as a grey
// checkerboard of 8 x 8 squares. The side must be a positive multiple of 4 whose quarter
// is a multiple of each such tile's resolution (FaceImageSide, or a multiple of it, is);
// false otherwise.
bool AssembleFace(TileDecoder& decoder, const CubeFileCube& cube, int face, int side,
                  FaceImage& image);

}  // namespace panomix
