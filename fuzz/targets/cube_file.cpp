// Any bytes as a cube file. The reader must stay within them and within the sizes the
// format allows, report instead of crashing, place every problem inside the file, and
// decode and draw every tile that it calls readable.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "cubefile/TileDecoder.h"

namespace {

// Faces up to this side are drawn too; larger ones would only slow the fuzzer down.
constexpr int kLargestFaceDrawn = 512;

void Check(bool condition) {
  if (!condition) std::abort();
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
