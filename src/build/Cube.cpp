/*
 * Builds one cube whose faces are split into 4x4 grids of tiles. TileFace reduces each masked tile
 * to its own resolution, converts it to the cube's stored format and, for LZW formats, compresses
 * it when that is shorter. WriteChunk then writes the header, camera vectors, optional tile
 * attributes, an optional offset table and each masked tile's bytes. TileFace must have run for a
 * face before WriteChunk writes its tiles. Tile buffers from Alloc are given back with Free in the
 * destructor.
 */
#include "build/Cube.h"

#include <algorithm>
#include <cstring>

#include "build/CubeSection.h"
#include "build/TilingScratch.h"
#include "compress/Lzw.h"
#include "foundation/FileWrite.h"
#include "pixel/ColorKey.h"
#include "pixel/Convert.h"
#include "pixel/Reduce.h"

namespace panomix {
namespace {

// The formats whose converted tiles are LZW-compressed where that is shorter.
bool CompressesTiles(std::int32_t format) {
  return format == kFormatCompressedLZWPal8 || format == kFormatCompressedLZW555 ||
         format == kFormatCompressedLZW565 || format == kFormatCompressedLZW888;
}

// Codes 5 to 9 ("CompressedFractalFIF" and the four LZW formats) store each tile's
// byte count in front of it; the other formats' tiles have a size fixed by the format.
bool RecordCarriesSize(std::int32_t format) {
  return format == kFormatCompressedFractalFIF || CompressesTiles(format);
}

void WriteVector(std::FILE* out, const Vector3& v) {
  WriteLEFloat(out, v.x);
  WriteLEFloat(out, v.y);
  WriteLEFloat(out, v.z);
}

bool ValidFace(int face) {
  return face >= 1 && face <= kFacesPerCube;
}

constexpr std::uint8_t kAlphaThreshold = 128;

// The smallest k with tileSide >> k at most `resolution`.
int ReductionLevel(int tileSide, int resolution) {
  int level = 0;
  while ((tileSide >> level) > resolution)
    ++level;
  return level;
}

}  // namespace

Cube::Cube(const Vector3* position, const Vector3* orientation, const Vector3* up,
           std::int32_t format, std::uint16_t tileAttribute) {
  // A null vector leaves that camera member at its initial value.
  if (position != nullptr) cameraPosition = *position;
  if (orientation != nullptr) cameraOrientation = *orientation;
  if (up != nullptr) cameraUp = *up;
  this->format = format;
  defaultTileAttribute = tileAttribute;
  // Every tile starts with the given attribute, and the setters below change them later.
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

void Cube::SetFaceAttributes(int face, std::uint16_t value) {
  if (!ValidFace(face)) return;
  for (std::uint16_t& attribute : faces[face - 1].tileAttribute)
    attribute = value;
}

void Cube::SetTileAttribute(int face, int column, int row, std::uint16_t value) {
  // Out-of-range arguments are ignored, not reported. The index is row-major, so column 2, row 1
  // is slot 6.
  if (!ValidFace(face) || column < 0 || column > 3 || row < 0 || row > 3) return;
  faces[face - 1].tileAttribute[row * 4 + column] = value;
}

void Cube::SetFaceAttributes(int face, const std::uint16_t values[kTilesPerFace]) {
  if (!ValidFace(face)) return;
  // `values` must hold kTilesPerFace attributes in row-major order.
  for (int t = 0; t < kTilesPerFace; ++t)
    faces[face - 1].tileAttribute[t] = values[t];
}

int Cube::TileFace(int face, std::uint16_t tileMask, std::uint32_t resolutionCodes,
                   const std::uint8_t* pixels, int side, int rowLength, PixelLayout layout,
                   const ColorMap* colorMap) {
  if (!ValidFace(face)) return 0;
  FaceTiles& tiles = faces[face - 1];
  // The codes and mask are stored before any tile is made, so a failure below still leaves
  // WriteChunk writing them.
  tiles.resolutionCodes = resolutionCodes;
  tiles.tileMask = tileMask;

  const std::size_t sourceBytes = static_cast<std::size_t>(LayoutBytesPerPixel(layout));
  const std::size_t storedBytes = static_cast<std::size_t>(CubeFormatBytesPerPixel(format));
  // The full-resolution tile edge: a side of 1024 gives 256.
  const int tileSide = side / kTilesPerRow;
  for (int row = 0; row < kTilesPerRow; ++row) {
    for (int column = 0; column < kTilesPerRow; ++column) {
      const int t = row * kTilesPerRow + column;
      if (!(tileMask & (1u << t))) continue;
      // Each product is divided by 4 on its own, as the tile grid is defined.
      const std::uint8_t* source =
          pixels + sourceBytes * (static_cast<std::size_t>(row) * rowLength * side / 4 +
                                  static_cast<std::size_t>(side) * column / 4);
      // r is this tile's stored edge, taken from the face's codes. level is the number of halvings
      // that bring tileSide down to at most r.
      const int r = TileResolution(resolutionCodes, column, row);
      const int level = ReductionLevel(tileSide, r);
      const std::size_t tilePixels = static_cast<std::size_t>(r) * r;
      // Scratch must hold a full-resolution tile of source pixels. For LZW formats it must also
      // hold a whole converted tile, because the encoder writes its output there. Example: 4
      // source bytes per pixel and tileSide 256 need 262144 bytes.
      std::size_t scratchBytes = sourceBytes * tileSide * tileSide;
      if (CompressesTiles(format)) scratchBytes = std::max(scratchBytes, storedBytes * tilePixels);
      std::uint8_t* scratch = TilingScratchFor(*this, scratchBytes);
      // Returning 0 keeps the tiles already made. Their buffers are freed by the destructor.
      if (scratch == nullptr) return 0;

      if (format == kFormatCompressedFractalFIF) {
        // No encoder exists for this format: the tile is reduced and stored empty.
        ReduceTile(scratch, source, r, r, r, rowLength, level, layout, colorMap);
        continue;
      }
      const std::size_t size = storedBytes * tilePixels;
      auto* data = static_cast<std::uint8_t*>(Alloc(size));
      if (data == nullptr) return 0;
      tiles.tileData[t] = data;
      tiles.tileSize[t] = static_cast<std::int32_t>(size);
      // The tile is reduced into scratch and then converted from there into data in the stored
      // layout.
      ReduceTile(scratch, source, r, r, r, rowLength, level, layout, colorMap);
      ConvertPixels(data, scratch, r, r, r, r, CubeFormatLayout(format), layout, 1, colorMap,
                    nullptr, kAlphaThreshold, kColorKey888);
      if (CompressesTiles(format)) {
        const std::uint32_t compressed = LzwEncode(data, scratch, static_cast<std::uint32_t>(size));
        // The compressed bytes replace the converted ones only when strictly shorter. Otherwise
        // data and tileSize keep the raw tile.
        if (compressed < size) {
          std::memcpy(data, scratch, compressed);
          tiles.tileSize[t] = static_cast<std::int32_t>(compressed);
        }
      }
    }
  }
  return 1;
}

int Cube::WriteChunk(std::FILE* out, int options) {
  // Only the offset-table and alignment bits come from the caller. The tile-attribute bit comes
  // from the cube's own flags.
  const std::uint16_t chunkFlags = static_cast<std::uint16_t>(
      (options & (kChunkOffsetTable | kChunkAligned)) | (flags & kChunkTileAttributes));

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
  if (chunkFlags & kChunkTileAttributes) {
    for (const FaceTiles& face : faces) {
      for (std::uint16_t attribute : face.tileAttribute)
        WriteLE16(out, attribute);
    }
  }

  // Zeros hold the table's place until every tile's offset is known. It is filled in afterwards at
  // this remembered position.
  const long tablePosition = std::ftell(out);
  std::uint32_t table[kFacesPerCube * kTilesPerFace] = {};
  if (chunkFlags & kChunkOffsetTable) WriteZeros(out, sizeof table);
  if (chunkFlags & kChunkAligned) PadToAlignment(out);

  for (int f = 0; f < kFacesPerCube; ++f) {
    const FaceTiles& face = faces[f];
    for (int t = 0; t < kTilesPerFace; ++t) {
      // Every slot gets the current position, so a tile outside the mask gets the offset of
      // whatever is written next.
      table[f * kTilesPerFace + t] = static_cast<std::uint32_t>(std::ftell(out));
      if (!(face.tileMask & (1u << t))) continue;
      // The byte count is written for every masked tile of these formats, even one that has no
      // stored bytes.
      if (RecordCarriesSize(format)) WriteLE32(out, static_cast<std::uint32_t>(face.tileSize[t]));
      if (face.tileSize[t] > 0 && face.tileData[t] != nullptr) {
        WriteBytes(out, face.tileData[t], static_cast<std::size_t>(face.tileSize[t]));
      }
      if (chunkFlags & kChunkAligned) PadToAlignment(out);
    }
  }

  if (chunkFlags & kChunkOffsetTable) {
    const long end = std::ftell(out);
    // Filling in the table needs an output stream that can seek. Afterwards the position returns
    // to the chunk's end.
    std::fseek(out, tablePosition, SEEK_SET);
    for (std::uint32_t entry : table)
      WriteLE32(out, entry);
    std::fseek(out, end, SEEK_SET);
  }
  return 1;
}

void PadToAlignment(std::FILE* out) {
  // Zeros bring the position up to the next multiple of kChunkAlignment. An already aligned
  // position gets none.
  const long remainder = std::ftell(out) % kChunkAlignment;
  if (remainder != 0) WriteZeros(out, static_cast<std::size_t>(kChunkAlignment - remainder));
}

void SkipToAlignment(std::FILE* in) {
  const long remainder = std::ftell(in) % kChunkAlignment;
  // Skips the same padding PadToAlignment writes, so a reader calling it at the matching points
  // lands where the writer went on.
  if (remainder != 0) std::fseek(in, kChunkAlignment - remainder, SEEK_CUR);
}

}  // namespace panomix
