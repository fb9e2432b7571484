#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/BaseObject.h"
#include "pixel/PixelFormat.h"

namespace panomix {

class ColorMap;

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

inline constexpr int kFacesPerCube = 6;
inline constexpr int kTilesPerRow = 4;
inline constexpr int kTilesPerFace = kTilesPerRow * kTilesPerRow;

// The stored tiles of one face, tile t = row * 4 + column of its 4 x 4 grid.
struct FaceTiles {
  std::uint32_t resolutionCodes = 0;
  std::uint16_t tileMask = 0;
  std::uint8_t* tileData[kTilesPerFace] = {};  // owned by the cube
  std::int32_t tileSize[kTilesPerFace] = {};
  std::uint16_t tileAttribute[kTilesPerFace] = {};
};

// Chunk writer options and chunk flags.
inline constexpr int kChunkOffsetTable = 1;
inline constexpr int kChunkAligned = 2;
inline constexpr int kChunkTileAttributes = 4;
inline constexpr long kChunkAlignment = 2048;

// One cube: storage format, camera vectors and the stored tiles of its six faces.
class Cube : public BaseObject {
 public:
  // Null vectors stay (0, 0, 0).
  Cube(const Vector3* position, const Vector3* orientation, const Vector3* up, std::int32_t format,
       std::uint16_t tileAttribute);
  ~Cube() override;

  // Tile attributes; faces are numbered 1 to 6. Out-of-range faces or tiles are ignored.
  void SetFaceAttributes(int face, std::uint16_t value);
  void SetTileAttribute(int face, int column, int row, std::uint16_t value);
  void SetFaceAttributes(int face, const std::uint16_t values[kTilesPerFace]);

  // Cuts face `face` (1 to 6) of side `side` into its 4 x 4 tiles and stores those whose
  // mask bit is set: each reduced to its resolution (`resolutionCodes`), converted to the
  // cube's format (dithered, through `colorMap`), and for the four LZW formats replaced
  // by its compressed form where that is shorter. `rowLength` is the face's row stride in
  // pixels, `layout` its pixel layout (555 or 888). The side must be a multiple of 4, and
  // each stored tile's resolution the tile side divided by a power of two (the cube
  // builder checks both). 1 on success, 0 when a buffer cannot be allocated.
  int TileFace(int face, std::uint16_t tileMask, std::uint32_t resolutionCodes,
               const std::uint8_t* pixels, int side, int rowLength, PixelLayout layout,
               const ColorMap* colorMap);

  // Serialises the cube at the file's position and leaves the position at the chunk's
  // end. `options` bit 0 asks for the tile offset table, bit 1 for 2048-byte alignment.
  // Always returns 1; write errors stay in the stream's error state.
  int WriteChunk(std::FILE* out, int options);

  std::int32_t format = 0;
  std::uint16_t flags = 0;
  std::uint16_t defaultTileAttribute = 0xFFFF;
  Vector3 cameraPosition;
  Vector3 cameraOrientation;
  Vector3 cameraUp;
  FaceTiles faces[kFacesPerCube];
};

// Writes zero bytes up to the next multiple of 2048 of the absolute file position.
void PadToAlignment(std::FILE* out);
// A reader's counterpart: moves forward to the next multiple of 2048.
void SkipToAlignment(std::FILE* in);

}  // namespace panomix
