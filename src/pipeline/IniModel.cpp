/*
 * Reads a Profile into an IniModel in one pass over its entries. The pass notes the first header
 * of each section name (case-folded), reads each [Cube_N] header it meets into cubeSectionsInFile,
 * and keeps the other keys of the first [General]. It then reads the palette and builds `cubes` by
 * walking indices from 0 up to TotalCubes through an index map of those sections. Each cube's
 * texts are read first and then turned into typed values by ReadCubeValues. GivenText and
 * ReadCubeValues let a build fill a CubeModel without any Profile.
 */
#include "pipeline/IniModel.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/IniKeys.h"
#include "foundation/Text.h"
#include "platform/Profile.h"
#include "projection/EquirectToCube.h"

namespace panomix {
namespace {

namespace keys = ini_keys;

// The colour count used when NumberOfColors is missing or written empty.
constexpr std::int32_t kDefaultColors = 256;

// Folds each character with FoldAscii, so that "PALETTE" and "Palette" give one entry in the
// section set.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    c = FoldAscii(c);
  return folded;
}

ModelText TextOf(const Profile& ini, std::string_view section, std::string_view key) {
  const std::optional<ProfileValue> value = ini.Value(section, key);
  if (!value) return {};
  return {value->text, value->line, !EqualsIgnoreCase(value->text, "NONE")};
}

// A count or size as the build has always read one: the number at the start of the text,
// the default when the key is missing or empty.
ModelNumber<std::int32_t> IntegerOf(const Profile& ini, std::string_view section,
                                    std::string_view key, std::int32_t defaultValue) {
  ModelNumber<std::int32_t> number;
  if (const std::optional<ProfileValue> value = ini.Value(section, key)) {
    number.written = {value->text, value->line, true};
  }
  number.value = defaultValue;
  // An empty text, whether missing or written empty, keeps the default with read false and refusal
  // kEmpty.
  if (number.written.text.empty()) return number;
  const LeadingInteger read = ReadLeadingInteger(number.written.text);
  // Any non-empty text replaces the default with whatever ReadLeadingInteger gives, even when it
  // read no number; CheckColors and GeneralFindings judge that case through `read`.
  number.value = read.value;
  number.read = read.read;
  number.refusal = read.refusal;
  return number;
}

// A camera number: the default when the key is missing or reads as 0 or as no number;
// camera values are stored as floats, so one that does not fit takes the default too.
void ReadCameraNumber(ModelNumber<double>& number, double defaultValue) {
  // Resets every field first, so ReadCubeValues can be run again on a cube whose texts were
  // changed.
  number.value = defaultValue;
  number.read = false;
  number.refusal = NumberRefusal::kEmpty;
  if (!number.written.present) return;
  const LeadingReal read = ReadLeadingReal(number.written.text);
  number.read = read.read;
  number.refusal = read.refusal;
  // The value is taken only if a number was read, it fits a float and it is not 0. For example,
  // "1e40" reads, but it is beyond a float's largest value of about 3.4e38, so the default stays;
  // `refusal` still reports how the text read.
  if (read.read && std::fabs(read.value) <= std::numeric_limits<float>::max() && read.value != 0) {
    number.value = read.value;
  }
}

// An absent cube reads no keys, but still goes through ReadCubeValues, so its typed fields hold
// their defaults (kFormatNone, camera defaults).
CubeModel ReadCube(const Profile& ini, std::int32_t index, int line, bool present) {
  CubeModel cube;
  cube.index = index;
  cube.section = CubeSectionName(index);
  cube.present = present;
  cube.line = line;
  if (present) {
    cube.basename = TextOf(ini, cube.section, keys::kBasenameTga);
    cube.format = TextOf(ini, cube.section, keys::kFormat);
    cube.panorama = TextOf(ini, cube.section, keys::kPanorama);
    cube.faceSize = TextOf(ini, cube.section, keys::kFaceSize);
    cube.yaw = TextOf(ini, cube.section, keys::kYaw);
    for (int i = 0; i < 9; ++i)
      cube.camera[i].written = TextOf(ini, cube.section, keys::kCameraKeys[i].name);
    for (int face = 0; face < kFacesPerCube; ++face)
      cube.faceResolution[face] = TextOf(ini, cube.section, keys::FaceResolutionKey(face + 1));
  }
  ReadCubeValues(cube);
  return cube;
}

void ReadPalette(const Profile& ini, const std::unordered_set<std::string>& sections,
                 PaletteModel& palette) {
  palette.present = sections.count(Folded(keys::kPalette)) != 0;
  palette.colors = IntegerOf(ini, keys::kPalette, keys::kNumberOfColors, kDefaultColors);
  palette.fileSetCount = IntegerOf(ini, keys::kPalette, keys::kTotalFileSets, 0);
  // The loop stops at the count or right after the first missing FileSet_N, which stays as the
  // last entry. A count of 0 or below leaves the list empty.
  for (std::int32_t i = 1; i <= palette.fileSetCount.value; ++i) {
    palette.fileSets.push_back(TextOf(ini, keys::kPalette, keys::FileSetKey(i)));
    if (!palette.fileSets.back().present) break;
  }
}

}  // namespace

std::int32_t NumberedName(std::string_view name, std::string_view prefix) {
  // A name that is no longer than the prefix is refused here, which also keeps `digits` non-empty
  // for front(). The prefix matches in any case, so "cube_3" gives 3.
  if (name.size() <= prefix.size() || !EqualsIgnoreCase(name.substr(0, prefix.size()), prefix))
    return 0;
  const std::string_view digits = name.substr(prefix.size());
  std::int64_t n = 0;
  // Requiring a first digit from 1 to 9 refuses "Cube_0", "Cube_01" and "Cube_+1". ParseInteger
  // must then read the whole rest as a number within int32, or 0 is returned.
  if (digits.front() < '1' || digits.front() > '9' ||
      ParseInteger(digits, 1, std::numeric_limits<std::int32_t>::max(), n) !=
          NumberRefusal::kNone) {
    return 0;
  }
  return static_cast<std::int32_t>(n);
}

ModelText GivenText(std::string text) {
  const bool present = !EqualsIgnoreCase(text, "NONE");
  return {std::move(text), 0, present};
}

void ReadCubeValues(CubeModel& cube) {
  // Without a Format value the code is kFormatNone, the same as for a name CubeFormatFromName does
  // not know.
  cube.formatCode =
      cube.format.present ? CubeFormatFromName(cube.format.text.c_str()) : kFormatNone;
  cube.faceSide = 0;
  cube.faceSideRead = cube.faceSize.present && ReadFaceSide(cube.faceSize.text, cube.faceSide);
  cube.yawDegrees = 0;
  cube.yawRefusal = NumberRefusal::kEmpty;
  if (cube.yaw.present) {
    const double most = std::numeric_limits<double>::max();
    // The bounds span every finite double, so they set no limit of their own on Yaw.
    cube.yawRefusal = ParseReal(cube.yaw.text, -most, most, cube.yawDegrees);
  }
  for (int i = 0; i < 9; ++i)
    ReadCameraNumber(cube.camera[i], keys::kCameraKeys[i].defaultValue);
  for (int face = 0; face < kFacesPerCube; ++face) {
    const ModelText& text = cube.faceResolution[face];
    cube.resolutions[face] = text.present ? ParseFaceResolution(text.text) : FaceResolution{};
  }
}

IniModel ReadIniModel(const Profile& ini) {
  IniModel model;
  model.path = ini.Path();
  model.loaded = ini.Loaded();
  model.totalCubes = IntegerOf(ini, keys::kGeneral, keys::kTotalCubes, 0);
  std::unordered_set<std::string> sections;
  std::string current;
  bool firstOfItsName = false;
  for (const ProfileEntry& entry : ini.Entries()) {
    // An entry with an empty key is taken as a section header; the keys that follow belong to it.
    if (entry.key.empty()) {
      current = entry.section;
      // Only the first header of a name, in any case, counts. The keys of a repeated [General] are
      // not collected, and a repeated [Cube_N] is not read again.
      firstOfItsName = sections.insert(Folded(entry.section)).second;
      const std::int32_t n = NumberedName(entry.section, keys::kCubePrefix);
      if (firstOfItsName && n > 0) {
        model.cubeSectionsInFile.push_back(ReadCube(ini, n - 1, entry.line, true));
      }
    } else if (firstOfItsName && EqualsIgnoreCase(current, keys::kGeneral) &&
               !EqualsIgnoreCase(entry.key, keys::kTotalCubes)) {
      model.otherGeneralKeys.emplace_back(entry.key, TextOf(ini, keys::kGeneral, entry.key));
    }
  }
  ReadPalette(ini, sections, model.palette);
  std::unordered_map<std::int32_t, std::size_t> inFile;
  for (std::size_t at = 0; at < model.cubeSectionsInFile.size(); ++at)
    inFile.emplace(model.cubeSectionsInFile[at].index, at);
  // Only the sections present can be found, so the list ends after at most one more.
  for (std::int32_t i = 0; i < model.totalCubes.value; ++i) {
    const auto found = inFile.find(i);
    if (found == inFile.end()) {
      model.cubes.push_back(ReadCube(ini, i, 0, false));
      break;
    }
    model.cubes.push_back(model.cubeSectionsInFile[found->second]);
  }
  return model;
}

const CubeModel* CubeNamed(const IniModel& model, const std::string& section) {
  // Searches the cubes a build reads before the file's other sections; the match ignores case. The
  // pointer stays valid only while the model's vectors are left unchanged.
  for (const std::vector<CubeModel>* list : {&model.cubes, &model.cubeSectionsInFile}) {
    for (const CubeModel& cube : *list) {
      if (EqualsIgnoreCase(cube.section, section)) return &cube;
    }
  }
  return nullptr;
}

}  // namespace panomix
