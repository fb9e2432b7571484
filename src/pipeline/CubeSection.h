#pragma once

#include <cstdint>
#include <string>

#include "cubefile/CubeFileFormat.h"

namespace panomix {

class Profile;

// Reading a cube section of a cube specifier: camera numbers and the per-face tile
// resolutions, packed as a tile mask and two-bit resolution codes.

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
// A camera number: `defaultValue` when the key is missing or "NONE" (exactly), and when
// the text reads as 0 or as no number; otherwise the decimal number at its start.
double ReadCubeNumber(const Profile& ini, const std::string& section, const std::string& key,
                      double defaultValue);

// "Cube_1" for cube 0, and so on.
std::string CubeSectionName(std::int32_t index);

// The first of the cubes 0 to `cubeCount` - 1 whose section the specifier lacks: a cube
// that cannot be built whatever its faces hold, for it names none. -1 when every one is
// there. Costs one pass over the file's sections, however large `cubeCount` is.
std::int32_t FirstMissingCubeSection(const Profile& ini, std::int32_t cubeCount);

// The decimal number at the start of `text` as the C library's atof reads one (leading
// white space, sign, digits, decimal point, exponent), independent of the locale; 0 when
// there is none.
double ParseLeadingNumber(const std::string& text);

}  // namespace panomix
