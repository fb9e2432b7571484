// Any bytes as a cube file. The reader must stay within them and within the sizes the
// format allows, report instead of crashing, place every problem inside the file, and
// decode and draw every tile that it calls readable. A file it calls valid names only
// entries in use in its palette tiles, and its inverse tables agree with each other.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "colormap/PaletteChunk.h"
#include "cubefile/CubeFileReader.h"
#include "cubefile/TileDecoder.h"
#include "foundation/ByteReader.h"

namespace {

// Faces up to this side are drawn too; larger ones would only slow the fuzzer down.
constexpr int kLargestFaceDrawn = 512;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The 565 cells of even green against the 555 cells of their colours.
void CheckTablesAgree(const std::vector<std::uint8_t>& bytes, std::uint64_t paletteAt) {
  using namespace panomix;
  auto tables = std::make_unique<PaletteTables>();
  ByteReader in(bytes);
  in.Seek(paletteAt);
  Check(ReadPaletteChunk(in, *tables).Complete());
  for (int cell = 0; cell < kInverse565Size; ++cell) {
    const int r = cell >> 11, g = (cell >> 5) & 0x3F, b = cell & 0x1F;
    if (g % 2 == 0)
      Check(tables->inverse565[cell] == tables->inverse555[(r << 10) | (g / 2 << 5) | b]);
  }
}

void CheckValidFile(const panomix::CubeFileReader& reader, const std::vector<std::uint8_t>& bytes) {
  using namespace panomix;
  const CubeFilePalette& palette = reader.Palette();
  CheckTablesAgree(bytes, palette.offset);
  TileDecoder decoder(reader);
  std::vector<std::uint8_t> converted;
  for (const CubeFileCube& cube : reader.Cubes()) {
    if (CubeFormatLayout(cube.format) != kLayoutPal8) continue;
    for (int face = 1; face <= kFacesPerCube; ++face) {
      for (int tile = 0; tile < kTilesPerFace; ++tile) {
        if (!decoder.DecodeConverted(cube, face, tile, converted)) continue;
        for (std::uint8_t index : converted)
          Check(index >= palette.first && index < palette.first + palette.count);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace panomix;
  // An exact copy, so that the sanitiser sees any read past the end.
  const std::vector<std::uint8_t> bytes(data, data + size);
  CubeFileReader reader;
  reader.Parse(bytes);
  for (const CubeFileProblem& problem : reader.Problems())
    Check(problem.offset <= size);
  Check(reader.UnusedBytes() <= size);
  if (reader.Valid()) CheckValidFile(reader, bytes);

  TileDecoder decoder(reader);
  std::vector<std::uint8_t> converted;
  DecodedTile decoded;
  for (const CubeFileCube& cube : reader.Cubes()) {
    Check(cube.offset <= cube.end && cube.end <= size);
    for (int face = 1; face <= kFacesPerCube; ++face) {
      for (int tile = 0; tile < kTilesPerFace; ++tile) {
        const bool readable = cube.faces[face - 1].tiles[tile].HasPixels();
        Check(decoder.DecodeConverted(cube, face, tile, converted) == readable);
        Check(!readable || converted.size() == cube.ConvertedSize(face, tile));
        const TileState state = decoder.DecodeTile(cube, face, tile, decoded);
        Check(state != TileState::kPixels ||
              decoded.rgba.size() == 4u * decoded.side * decoded.side);
        Check(!readable || state == TileState::kPixels || !reader.Palette().colorsUsable);
      }
      const int side = FaceImageSide(cube, face);
      FaceImage image;
      if (side > 0 && side <= kLargestFaceDrawn)
        Check(AssembleFace(decoder, cube, face, side, image));
    }
  }
  return 0;
}
