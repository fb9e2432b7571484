#pragma once

#include <cstdint>
#include <string>

#include "cubefile/CubeFileFormat.h"

namespace panomix {

// The per-face tile resolutions of a cube section, packed as a tile mask and two-bit
// resolution codes.

struct FaceResolution {
  std::uint32_t resolutionCodes = kDefaultResolutionCodes;
  std::uint16_t tileMask = kAllTiles;
};

// Codes of 16 numbers, number k in bits 2k and 2k + 1; numbers other than 64, 128 and
// 256 (0 included) give the code of 512.
std::uint32_t PackResolutions(const int numbers[16]);
// Bit k set where number k is not 0.
std::uint16_t TileMaskOf(const int numbers[16]);
// Reads up to 16 comma-separated whole numbers (white space allowed before each) into
// `numbers`, stopping at the first that cannot be read; returns how many were read.
int ReadResolutionNumbers(const std::string& text, int numbers[16]);
// Up to 16 comma-separated whole numbers (white space allowed before each). Tiles after
// the last readable number are stored at 128, as when the key is missing.
FaceResolution ParseFaceResolution(const std::string& text);
// Whether a tile of `side` pixels can be stored at `resolution`: tiles are only ever
// halved, so the side halved while it is even and larger must come to the resolution.
bool TileSideReduces(int side, int resolution);
// "Cube_1" for cube 0, and so on.
std::string CubeSectionName(std::int32_t index);

}  // namespace panomix
