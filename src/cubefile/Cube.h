#pragma once

#include <cstdint>
#include <cstdio>

#include "cubefile/CubeFileFormat.h"
#include "foundation/BaseObject.h"
#include "pixel/PixelFormat.h"

namespace panomix {

class ColorMap;

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// The stored tiles of one face, tile t = row * 4 + column of its 4 x 4 grid.
struct FaceTiles {
  std::uint32_t resolutionCodes = 0;
  std::uint16_t tileMask = 0;
  std::uint8_t* tileData[kTilesPerFace] = {};  // owned by the cube
  std::int32_t tileSize[kTilesPerFace] = {};
  std::uint16_t tileAttribute[kTilesPerFace] = {};
};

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

  // Serialises the cube at the file's position and leaves the position at the chunk's
  // end. `options` bit 0 asks for the tile offset table, bit 1 for 2048-byte alignment.
  // Write errors stay in the stream's error state.
  void WriteChunk(std::FILE* out, int options);

  std::int32_t format = 0;
  std::uint16_t flags = 0;
  std::uint16_t defaultTileAttribute = 0xFFFF;
  Vector3 cameraPosition;
  Vector3 cameraOrientation;
  Vector3 cameraUp;
  FaceTiles faces[kFacesPerCube];

 private:
  // Everything before the offset table: format, flags, masks, resolutions, camera and,
  // when flagged, the tile attributes.
  void WriteChunkHeader(std::FILE* out, std::uint16_t chunkFlags) const;
};

}  // namespace panomix
