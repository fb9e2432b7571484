/*
 * Writes a cube panorama as one chunk: the camera vectors, each face's tile mask, resolution codes
 * and 4x4 tile attributes, and the tile data. WriteChunk writes the header and, when asked, a
 * zeroed offset table. It then writes the stored tiles face by face while recording where each one
 * starts, and seeks back to fill in the table.
 */
#include "cubefile/Cube.h"

#include "foundation/FileWrite.h"

namespace panomix {
namespace {

void WriteVector(std::FILE* out, const Vector3& v) {
  WriteLEFloat(out, v.x);
  WriteLEFloat(out, v.y);
  WriteLEFloat(out, v.z);
}

}  // namespace

// A null vector leaves its member as it was. Every tile of every face starts with tileAttribute,
// which is also kept as the header's default.
Cube::Cube(const Vector3* position, const Vector3* orientation, const Vector3* up,
           std::int32_t format, std::uint16_t tileAttribute) {
  if (position != nullptr) cameraPosition = *position;
  if (orientation != nullptr) cameraOrientation = *orientation;
  if (up != nullptr) cameraUp = *up;
  this->format = format;
  defaultTileAttribute = tileAttribute;
  for (FaceTiles& face : faces) {
    for (std::uint16_t& attribute : face.tileAttribute)
      attribute = tileAttribute;
  }
}

Cube::~Cube() {
  for (FaceTiles& face : faces) {
    for (std::uint8_t*& data : face.tileData) {
      Free(data);
      data = nullptr;
    }
  }
}

// Faces are numbered from 1, so face 1 is faces[0].
void Cube::SetFaceAttributes(int face, std::uint16_t value) {
  if (!ValidFace(face)) return;
  for (std::uint16_t& attribute : faces[face - 1].tileAttribute)
    attribute = value;
}

void Cube::SetTileAttribute(int face, int column, int row, std::uint16_t value) {
  // Tiles are a 4x4 grid stored row by row, so column 2 of row 1 is entry 6; a position outside
  // the grid is ignored.
  if (!ValidFace(face) || column < 0 || column > 3 || row < 0 || row > 3) return;
  faces[face - 1].tileAttribute[row * 4 + column] = value;
}

void Cube::SetFaceAttributes(int face, const std::uint16_t values[kTilesPerFace]) {
  if (!ValidFace(face)) return;
  for (int t = 0; t < kTilesPerFace; ++t)
    faces[face - 1].tileAttribute[t] = values[t];
}

namespace {

using OffsetTable = std::uint32_t[kFacesPerCube * kTilesPerFace];

// The stored tiles in file order, each tile's start recorded in `table` (a tile that is
// not stored gets the position where it would start).
void WriteTiles(std::FILE* out, const Cube& cube, std::uint16_t chunkFlags, OffsetTable& table) {
  for (int f = 0; f < kFacesPerCube; ++f) {
    const FaceTiles& face = cube.faces[f];
    for (int t = 0; t < kTilesPerFace; ++t) {
      // Recorded before the mask test, so a tile that is not stored gets the position of whatever
      // is written next.
      table[f * kTilesPerFace + t] = static_cast<std::uint32_t>(std::ftell(out));
      if (!(face.tileMask & (1u << t))) continue;
      if (RecordCarriesSize(cube.format)) {
        WriteLE32(out, static_cast<std::uint32_t>(face.tileSize[t]));
      }
      // A stored tile with size 0 or no data still gets its size word when the format carries one.
      if (face.tileSize[t] > 0 && face.tileData[t] != nullptr) {
        WriteBytes(out, face.tileData[t], static_cast<std::size_t>(face.tileSize[t]));
      }
      if (chunkFlags & kChunkAligned) PadToAlignment(out);
    }
  }
}

// Fills in the offset table reserved at `tablePosition` and returns to the chunk's end.
void WriteOffsetTable(std::FILE* out, long tablePosition, const OffsetTable& table) {
  // Kept so that, once the table is written, output continues after the tiles.
  const long end = std::ftell(out);
  std::fseek(out, tablePosition, SEEK_SET);
  for (std::uint32_t entry : table)
    WriteLE32(out, entry);
  std::fseek(out, end, SEEK_SET);
}

}  // namespace

void Cube::WriteChunk(std::FILE* out, int options) {
  // Only the offset-table and alignment bits come from options; the tile-attribute bit comes from
  // the cube's own flags.
  const std::uint16_t chunkFlags = static_cast<std::uint16_t>(
      (options & (kChunkOffsetTable | kChunkAligned)) | (flags & kChunkTileAttributes));
  WriteChunkHeader(out, chunkFlags);

  // Taken before the zeros are written, because the entries are known only once the tiles are
  // written.
  const long tablePosition = std::ftell(out);
  OffsetTable table = {};
  if (chunkFlags & kChunkOffsetTable) WriteZeros(out, sizeof table);
  if (chunkFlags & kChunkAligned) PadToAlignment(out);
  WriteTiles(out, *this, chunkFlags, table);
  if (chunkFlags & kChunkOffsetTable) WriteOffsetTable(out, tablePosition, table);
}

void Cube::WriteChunkHeader(std::FILE* out, std::uint16_t chunkFlags) const {
  WriteLE32(out, static_cast<std::uint32_t>(format));
  WriteLE16(out, chunkFlags);
  WriteLE16(out, defaultTileAttribute);
  for (const FaceTiles& face : faces)
    WriteLE16(out, face.tileMask);
  for (const FaceTiles& face : faces)
    WriteLE32(out, face.resolutionCodes);
  WriteVector(out, cameraPosition);
  WriteVector(out, cameraOrientation);
  WriteVector(out, cameraUp);
  // The attributes are written only when the flag is set, after the three vectors.
  if (chunkFlags & kChunkTileAttributes) {
    for (const FaceTiles& face : faces) {
      for (std::uint16_t attribute : face.tileAttribute)
        WriteLE16(out, attribute);
    }
  }
}

}  // namespace panomix
