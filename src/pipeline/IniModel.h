#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CubeGeometry.h"
#include "foundation/Numbers.h"
#include "pipeline/CubeSection.h"
#include "pixel/PixelFormat.h"

// The cube specifier as a build reads it: the general count, the palette, and every cube
// with its faces or panorama, each value with the line it came from. It is read once from
// a Profile, or made directly by a build from photos; the build and `check` both work
// from it, and judge it by the same rules (pipeline/IniRules.h).
namespace panomix {

class Profile;

// A key's value as written (unquoted, blanks trimmed). A value of "NONE" in any case is
// taken as no value at all, as the build always has.
struct ModelText {
  std::string text;
  int line = 0;  // 1-based; 0 when not written or made in memory
  bool present = false;
};

// A number key: the value the build uses and how its text read. A key that is missing
// (or empty) has its default and the refusal kEmpty.
template <typename T>
struct ModelNumber {
  ModelText written;
  T value{};
  bool read = false;  // a number starts the text (the rest, if any, is not read)
  NumberRefusal refusal = NumberRefusal::kEmpty;  // of the whole text
};

struct PaletteModel {
  bool present = false;  // the section is in the file
  int line = 0;
  ModelNumber<std::int32_t> colors;
  ModelNumber<std::int32_t> fileSetCount;
  // FileSet_1 onwards, up to the count or to the first that is missing, which is then
  // the last one here (not present).
  std::vector<ModelText> fileSets;
};

struct CubeModel {
  std::int32_t index = 0;  // 0 for Cube_1
  std::string section;     // "Cube_1"
  bool present = false;    // the section is in the file
  int line = 0;
  ModelText basename;
  ModelText format;
  ModelText panorama;
  ModelText faceSize;
  ModelText yaw;
  ModelNumber<double> camera[9];  // in the order of ini_keys::kCameraKeys
  ModelText faceResolution[kFacesPerCube];

  // Read from the texts above by ReadCubeValues.
  CubeFormat formatCode = kFormatNone;
  bool faceSideRead = false;  // FaceSize names a side the projection takes
  int faceSide = 0;           // 0: from the panorama's width
  NumberRefusal yawRefusal = NumberRefusal::kEmpty;
  double yawDegrees = 0;
  FaceResolution resolutions[kFacesPerCube];
  bool UsesPanorama() const { return panorama.present; }
};

// A section of the file that a build does not read as a cube: one of the [Cube_N] beyond
// the count, say. Kept so that check can look at them too.
struct SectionLine {
  std::string name;
  int line = 0;
};

struct IniModel {
  std::string path;  // names the specifier in messages
  bool loaded = false;
  ModelNumber<std::int32_t> totalCubes;
  // Keys of [General] other than TotalCubes, for the nearest name of a mistyped count.
  std::vector<std::pair<std::string, ModelText>> otherGeneralKeys;
  PaletteModel palette;
  // Cube_1 onwards, up to TotalCubes or to the first section the file lacks, which is
  // then the last one here (not present): the build stops there.
  std::vector<CubeModel> cubes;
  // Every [Cube_N] section in the file (the first of each name), in file order, whether
  // or not TotalCubes reaches it.
  std::vector<CubeModel> cubeSectionsInFile;
};

// The specifier a Profile holds; `path` names it.
IniModel ReadIniModel(const Profile& ini);

// The number n of a name "PREFIXn" ("Cube_3", "FileSet_2"): n from 1, written without
// leading zeros or sign, as the build writes it; 0 when `name` is no such name.
std::int32_t NumberedName(std::string_view name, std::string_view prefix);

// A value given directly, as a build from photos makes its specifier.
ModelText GivenText(std::string text);

// Reads the typed values of a cube (format, face side, yaw, resolutions, camera) from
// its texts, as ReadIniModel does for a cube it reads.
void ReadCubeValues(CubeModel& cube);

// The cube of `section` ("Cube_3"): one the build reads, else any [Cube_N] in the file;
// null when there is none.
const CubeModel* CubeNamed(const IniModel& model, const std::string& section);

}  // namespace panomix
