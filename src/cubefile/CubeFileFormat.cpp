/*
 * Holds the cube file layout helpers: decoding a tile's two-bit resolution code, classifying
 * formats, checking face and tile numbers, reading the container's two counts, and writing the
 * container header, the cube table entries and alignment padding. WriteContainerHeader leaves the
 * stream where the palette chunk goes. WriteCubeTableEntry seeks back to fill one slot of the
 * table and then returns to that chunk's offset. Chunks are therefore written in file order, and
 * the table is filled in behind them.
 */
#include "cubefile/CubeFileFormat.h"

#include "foundation/Endian.h"
#include "foundation/FileWrite.h"

namespace panomix {
namespace {

// Indexed by the two-bit code: code 0 stands for 512, and codes 1 to 3 rise from 64.
constexpr int kResolutionOfCode[4] = {512, 64, 128, 256};

}  // namespace

int TileResolution(std::uint32_t resolutionCodes, int column, int row) {
  // Tiles are numbered by row with four per row, at two bits each, so tile k's code sits in bits
  // 2k and 2k+1. For example, column 1 and row 2 give k = 9, which is bits 18 and 19.
  const int k = row * kTilesPerRow + column;
  return kResolutionOfCode[(resolutionCodes >> (2 * k)) & 3u];
}

bool CompressesTiles(std::int32_t format) {
  return format == kFormatCompressedLZWPal8 || format == kFormatCompressedLZW555 ||
         format == kFormatCompressedLZW565 || format == kFormatCompressedLZW888;
}

bool RecordCarriesSize(std::int32_t format) {
  return format == kFormatCompressedFractalFIF || CompressesTiles(format);
}

bool ValidFace(int face) {
  return face >= 1 && face <= kFacesPerCube;
}

bool ValidTile(int tile) {
  return tile >= 0 && tile < kTilesPerFace;
}

bool ReadContainerCounts(std::span<const std::uint8_t> bytes, ContainerCounts& counts) {
  counts = ContainerCounts{};
  if (bytes.size() < kContainerCountsSize) return false;
  counts.colorMaps = LoadLE32(bytes.data());
  counts.cubes = LoadLE32(bytes.data() + 4);
  return true;
}

void WriteContainerHeader(std::FILE* out, std::uint32_t cubeCount) {
  WriteLE32(out, kCubeFileColorMaps);
  WriteLE32(out, cubeCount);
  WriteZeros(out, 4 * std::size_t{kCubeFileColorMaps});
  WriteZeros(out, 4 * std::size_t{cubeCount});
  // The position just past both tables, where the palette chunk begins. The colour map table's
  // single entry is overwritten with it.
  const long mapOffset = std::ftell(out);
  std::fseek(out, static_cast<long>(kColorMapTableStart), SEEK_SET);
  WriteLE32(out, static_cast<std::uint32_t>(mapOffset));
  std::fseek(out, mapOffset, SEEK_SET);
}

void WriteCubeTableEntry(std::FILE* out, std::uint32_t index, std::uint32_t chunkOffset) {
  std::fseek(out, static_cast<long>(kCubeTableStart + 4ull * index), SEEK_SET);
  WriteLE32(out, chunkOffset);
  std::fseek(out, static_cast<long>(chunkOffset), SEEK_SET);
}

void PadToAlignment(std::FILE* out) {
  // Takes the absolute position modulo 2048. For example, at 5000 the remainder is 904, so 1144
  // zero bytes bring the stream to 6144.
  const long remainder = std::ftell(out) % kChunkAlignment;
  if (remainder != 0) WriteZeros(out, static_cast<std::size_t>(kChunkAlignment - remainder));
}

void SkipToAlignment(std::FILE* in) {
  const long remainder = std::ftell(in) % kChunkAlignment;
  if (remainder != 0) std::fseek(in, kChunkAlignment - remainder, SEEK_CUR);
}

}  // namespace panomix
