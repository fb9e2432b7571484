/*
 * Judges an IniModel by the rules a build applies, and turns each problem into a Finding. Each
 * Finding has a kind, a severity, a place (file, section, key, line) and a message saying what to
 * do; an error also carries a refusal phrased as the build's own message. GeneralFindings,
 * PaletteFindings and CubeFindings judge the model alone. FaceShapeFinding, TileResolutionFinding,
 * PanoramaFinding and NoSampleFinding take what a caller has read from the files (face headers, a
 * loaded side, a panorama header), and each yields at most one finding. Within one part the checks
 * run in the build's order and mostly stop at the first error the build would stop on, so later
 * rules are judged only for values that got that far. The Findings collector binds every finding
 * to the model's path.
 */
#include "pipeline/IniRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string_view>

#include "foundation/IniKeys.h"
#include "foundation/Text.h"
#include "pipeline/CubeBuilder.h"
#include "pipeline/CubeSection.h"
#include "projection/EquirectToCube.h"

namespace panomix {

// Six faces of 4096 x 4096 pixels with alpha (384 MiB). No tile is stored at more than
// 512 x 512, so 2048-pixel faces already give every tile its full detail; twice that side
// is room for faces made larger than needed, while a forged or mistaken header (five
// 16384-pixel faces are 8 MB of run-length files) is refused before it costs gigabytes.
const std::uint64_t kMaxFaceBytes = std::uint64_t{6} * 4096 * 4096 * 4;

namespace {

namespace keys = ini_keys;

// NumberOfColors must lie from 1 to 256 inclusive.
constexpr std::int32_t kMostColors = 256;
constexpr std::int32_t kFewestColors = 1;
// Faces that come without tile borders, and get them before they are tiled.
constexpr int kBorderlessWidths[] = {1016, 504};

// Casts to unsigned char before tolower, so bytes above 127 are not passed as negative values.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The format attribute lets the compiler check the arguments against the format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  // Text longer than 1023 characters is cut off by vsnprintf, and the result stays terminated.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Collects the findings of one part of the specifier, each with its place.
class Findings {
 public:
  // Holds a reference to the model, so a Findings must not outlive the IniModel it was made from.
  explicit Findings(const IniModel& model) : model_(model) {}

  // `refusal` is the build's own wording of the error. Warn stores none, since a warning never
  // stops a build.
  void Error(FindingKind kind, const std::string& section, const std::string& key, int line,
             std::string message, std::string refusal) {
    list_.push_back({FindingSeverity::kError, model_.path, section, key, std::move(message), false,
                     kind, line, std::move(refusal)});
  }
  void Warn(FindingKind kind, const std::string& section, const std::string& key, int line,
            std::string message) {
    list_.push_back({FindingSeverity::kWarning, model_.path, section, key, std::move(message),
                     false, kind, line});
  }
  const char* File() const { return model_.path.c_str(); }
  bool HasError() const { return FirstError(list_) != nullptr; }
  std::vector<Finding> Take() { return std::move(list_); }

 private:
  const IniModel& model_;
  std::vector<Finding> list_;
};

// Keeps only the first finding. Callers that use it add at most one finding before calling it.
std::optional<Finding> Only(std::vector<Finding> findings) {
  if (findings.empty()) return std::nullopt;
  return std::move(findings.front());
}

// The key of [General] nearest to TotalCubes, when one is near enough to be a slip.
const std::pair<std::string, ModelText>* MistypedCount(const IniModel& model) {
  const std::pair<std::string, ModelText>* best = nullptr;
  // Starting the best distance at 4 admits only names within 3 edits. The strict comparison keeps
  // the earliest key among ties. For example, "TotalCube" is 1 edit from TotalCubes, while "Cubes"
  // is 5 and is not taken.
  std::size_t bestDistance = 4;
  for (const auto& entry : model.otherGeneralKeys) {
    const std::size_t d = NameDistance(entry.first, keys::kTotalCubes);
    if (d < bestDistance) {
      bestDistance = d;
      best = &entry;
    }
  }
  return best;
}

// "Cube_1, Cube_2 and 3 more".
std::string CubeSectionList(const IniModel& model) {
  constexpr std::size_t kNamed = 3;
  std::string list;
  const std::size_t count = model.cubeSectionsInFile.size();
  for (std::size_t i = 0; i < std::min(count, kNamed); ++i) {
    // Two sections give "Cube_1 and Cube_2", three give "Cube_1, Cube_2 and Cube_3", and five give
    // "Cube_1, Cube_2, Cube_3 and 2 more".
    if (i > 0) list += i + 1 == count ? " and " : ", ";
    list += model.cubeSectionsInFile[i].section;
  }
  if (count > kNamed) list += " and " + std::to_string(count - kNamed) + " more";
  return list;
}

void CountMissing(const IniModel& model, Findings& found) {
  const std::string general = keys::kGeneral;
  const std::string total = keys::kTotalCubes;
  // With no cube sections the missing count is only a warning. Otherwise it is an error, because
  // the sections written would all be dropped.
  if (model.cubeSectionsInFile.empty()) {
    // A count left out of a file with no cube makes a file of the colour map alone.
    found.Warn(FindingKind::kCountMissing, general, total, 0,
               "is missing: the cube file would hold no cubes; write " + total +
                   "=N in [General], N the number of [" + keys::kCubePrefix + "N] sections");
    return;
  }
  const auto* typo = MistypedCount(model);
  // Suggests the mistyped key's value when it starts with a number, else the number of cube
  // sections found. For example, "TotalCube=3" gives "TotalCube: did you mean TotalCubes=3?"; a
  // file with two sections and no near key gives "write TotalCubes=2 in [General]".
  const std::string count = typo != nullptr && ReadLeadingInteger(typo->second.text).read
                                ? typo->second.text
                                : std::to_string(model.cubeSectionsInFile.size());
  const std::string meant = typo != nullptr
                                ? typo->first + ": did you mean " + total + "=" + count + "?"
                                : "write " + total + "=" + count + " in [General]";
  const std::string sections = CubeSectionList(model);
  found.Error(
      FindingKind::kCountMistyped, general, total, typo != nullptr ? typo->second.line : 0,
      "is missing, so the cube file would hold none of the sections " + sections + "; " + meant,
      "no " + total + " in section " + general + " in file " + model.path +
          ", which has the sections " + sections + ": " + meant);
}

std::string ColorsAdvice() {
  return "use a number from " + std::to_string(kFewestColors) + " to " +
         std::to_string(kMostColors);
}

void CheckColors(const IniModel& model, Findings& found) {
  const ModelNumber<std::int32_t>& colors = model.palette.colors;
  const std::string palette = keys::kPalette;
  const int line = colors.written.line;
  // A missing or empty count is not judged; the build uses 256.
  if (colors.written.text.empty()) return;
  // The upper bound is tested before `read`, so a value above 256 is reported as too many colours
  // rather than as no number.
  if (colors.value > kMostColors) {
    found.Error(
        FindingKind::kColorsOutOfRange, palette, keys::kNumberOfColors, line,
        "is " + std::to_string(colors.value) + ": at most " + std::to_string(kMostColors) +
            " colours; " + ColorsAdvice(),
        Printf("invalid %s (%d) in section %s in file %s: at most %d colours",
               keys::kNumberOfColors, colors.value, keys::kPalette, found.File(), kMostColors));
  } else if (!colors.read || colors.value < kFewestColors) {
    // Read as a number, it would give a palette of 2 colours, which nobody asked for.
    found.Error(
        FindingKind::kColorsOutOfRange, palette, keys::kNumberOfColors, line,
        colors.written.text + " is not a number of colours: " + ColorsAdvice(),
        Printf("invalid %s (%s) in section %s in file %s: %s", keys::kNumberOfColors,
               colors.written.text.c_str(), keys::kPalette, found.File(), ColorsAdvice().c_str()));
  } else if (colors.refusal == NumberRefusal::kTrailingText) {
    // Text after a valid number is only a warning: the number before it is used.
    found.Warn(FindingKind::kNumberWithText, palette, keys::kNumberOfColors, line,
               colors.written.text + " is read as " + std::to_string(colors.value) +
                   ": the text after the number is not read; remove it");
  }
}

void CheckFileSets(const IniModel& model, Findings& found) {
  const PaletteModel& palette = model.palette;
  const std::string section = keys::kPalette;
  const ModelNumber<std::int32_t>& sets = palette.fileSetCount;
  // A count that is missing, written 0 or reads as 0 lands here. The finding's kind and key depend
  // on whether [Palette] is in the file at all.
  if (sets.value == 0) {
    found.Error(
        palette.present ? FindingKind::kNoFileSets : FindingKind::kPaletteMissing, section,
        palette.present ? keys::kTotalFileSets : "", palette.present ? sets.written.line : 0,
        palette.present
            ? "is missing or 0: the colour map is made from the samples of its file sets; write "
              "TotalFileSets=1 and FileSet_1=PATTERN, e.g. samples/*.tga"
            : "section [" + section +
                  "] is missing: the colour map is made from the samples its file sets name; "
                  "add it with TotalFileSets=1 and FileSet_1=PATTERN",
        Printf("no %s in section %s in file %s", keys::kTotalFileSets, keys::kPalette,
               found.File()));
    return;
  }
  if (sets.value < 0) {
    found.Error(FindingKind::kNoFileSets, section, keys::kTotalFileSets, sets.written.line,
                "is " + std::to_string(sets.value) +
                    ": a count cannot be negative; give the "
                    "number of FileSet_N keys",
                Printf("invalid %s (%d) in section %s in file %s: a count cannot be negative",
                       keys::kTotalFileSets, sets.value, keys::kPalette, found.File()));
    return;
  }
  // The file set list ends at its first missing key, so at most one set here can be absent, and
  // only that one is reported.
  for (std::size_t i = 0; i < palette.fileSets.size(); ++i) {
    if (palette.fileSets[i].present) continue;
    const std::string key = keys::FileSetKey(static_cast<long>(i + 1));
    found.Error(FindingKind::kFileSetMissing, section, key, palette.fileSets[i].line,
                "is missing: " + std::string(keys::kTotalFileSets) + " is " +
                    std::to_string(sets.value) + "; add " + key +
                    "=PATTERN (e.g. samples/*.tga) or lower the count",
                Printf("cannot find %s in section %s in file %s", key.c_str(), keys::kPalette,
                       found.File()));
    return;
  }
}

// What the cube's faces come from, and its format.
void CheckSourceAndFormat(const CubeModel& cube, Findings& found) {
  const char* section = cube.section.c_str();
  const char* file = found.File();
  // An absent cube also lands here, because it has neither key; it is then reported as a missing
  // section with no key.
  if (!cube.basename.present && !cube.panorama.present) {
    found.Error(
        cube.present ? FindingKind::kFacesNotNamed : FindingKind::kCubeSectionMissing, cube.section,
        cube.present ? keys::kBasenameTga : "", cube.line,
        cube.present ? "is missing: write BasenameTGA=faces/cube*.tga, the * standing "
                       "for the face number 1 to 6, or Panorama=PHOTO"
                     : "section [" + cube.section + "] is missing",
        Printf("cannot find %s in section %s in file %s", keys::kBasenameTga, section, file));
    return;
  }
  // Only one source is allowed, and the error is placed on the Panorama line.
  if (cube.basename.present && cube.panorama.present) {
    found.Error(FindingKind::kFacesNamedTwice, cube.section, keys::kPanorama, cube.panorama.line,
                "is given with BasenameTGA: keep BasenameTGA for six face files or Panorama for "
                "one panorama",
                Printf("section %s in file %s names both %s and %s: keep BasenameTGA for six "
                       "face files or Panorama for one panorama",
                       section, file, keys::kBasenameTga, keys::kPanorama));
    return;
  }
  if (!cube.format.present) {
    found.Error(FindingKind::kFormatMissing, cube.section, keys::kFormat, cube.format.line,
                "is missing: write Format=NAME, NAME one of " + CubeFormatNameList(),
                Printf("cannot find %s in section %s in file %s", keys::kFormat, section, file));
    return;
  }
  // Format was written but CubeFormatFromName did not know it.
  if (cube.formatCode == kFormatNone) {
    found.Error(FindingKind::kFormatUnknown, cube.section, keys::kFormat, cube.format.line,
                cube.format.text + " is not a storage format; use one of " + CubeFormatNameList(),
                Printf("%s (%s) in section %s in file %s is not a storage format", keys::kFormat,
                       cube.format.text.c_str(), section, file));
    return;
  }
  // The * test applies only to BasenameTGA used alone, and accepts a * anywhere in it. No check
  // follows it, so it does not need to return.
  if (!cube.panorama.present && cube.basename.text.rfind('*') == std::string::npos) {
    found.Error(FindingKind::kNoWildcard, cube.section, keys::kBasenameTga, cube.basename.line,
                cube.basename.text +
                    " has no *: write * where the face number 1 to 6 goes, e.g. faces/cube*.tga",
                Printf("no wildcard character in %s (%s) in section %s in file %s",
                       keys::kBasenameTga, cube.basename.text.c_str(), section, file));
  }
}

void CheckProjectionKeys(const CubeModel& cube, Findings& found) {
  const char* section = cube.section.c_str();
  const char* file = found.File();
  // Without Panorama, FaceSize and Yaw are only warned about, each on its own line, and nothing
  // else here applies.
  if (!cube.panorama.present) {
    for (const ModelText* text : {&cube.faceSize, &cube.yaw}) {
      if (!text->present) continue;
      found.Warn(FindingKind::kProjectionKeyUnused, cube.section,
                 text == &cube.faceSize ? keys::kFaceSize : keys::kYaw, text->line,
                 "is read only with Panorama: the faces that BasenameTGA names are used as they "
                 "are; remove it");
    }
    return;
  }
  // "Panorama=" with nothing after it counts as present, since only "NONE" makes a value absent,
  // yet it names no file.
  if (cube.panorama.text.empty()) {
    found.Error(FindingKind::kPanoramaNamesNoFile, cube.section, keys::kPanorama,
                cube.panorama.line, "names no file: write e.g. Panorama=photo.jpg",
                Printf("%s in section %s in file %s names no file: write e.g. Panorama=photo.jpg",
                       keys::kPanorama, section, file));
    return;
  }
  // FaceSize and Yaw are judged independently, so one cube can get both errors.
  if (cube.faceSize.present && !cube.faceSideRead) {
    found.Error(FindingKind::kFaceSizeInvalid, cube.section, keys::kFaceSize, cube.faceSize.line,
                cube.faceSize.text + " is not a face size: use 512, 1024 or 2048",
                Printf("%s (%s) in section %s in file %s is not a face size: use 512, 1024 or 2048",
                       keys::kFaceSize, cube.faceSize.text.c_str(), section, file));
  }
  if (cube.yaw.present && cube.yawRefusal != NumberRefusal::kNone) {
    const char* advice = "write e.g. Yaw=90 to turn face 1 a quarter turn to the right";
    found.Error(FindingKind::kYawInvalid, cube.section, keys::kYaw, cube.yaw.line,
                cube.yaw.text + " is not a number of degrees: " + advice,
                Printf("%s (%s) in section %s in file %s is not a number of degrees: %s",
                       keys::kYaw, cube.yaw.text.c_str(), section, file, advice));
  }
}

// Why a camera number is not taken as written, or "" when it is: the build takes the
// default for text that reads as no number, as 0 or as more than a float holds, as it
// always has, and this says so.
std::string CameraValueProblem(const ModelNumber<double>& number, double defaultValue) {
  const LeadingReal read = ReadLeadingReal(number.written.text);
  // The order of tests decides the one reason given. For example, "1e39" reads as a number but
  // exceeds a float, so it is out of range before anything else. "1.5cm" passes every test but the
  // last, keeps 1.5, and gets the trailing-text reason.
  if (number.refusal == NumberRefusal::kNotFinite) return "is not a finite number";
  if (number.refusal == NumberRefusal::kOutOfRange ||
      (read.read && std::fabs(read.value) > std::numeric_limits<float>::max())) {
    return "is beyond the range of a camera value";
  }
  if (!read.read) return "is not a number";
  // A 0 for a key whose default is also 0 gives the same value either way, so it is not reported.
  if (read.value == 0 && defaultValue != 0) return "is 0, which a cube takes for its default";
  if (number.refusal == NumberRefusal::kTrailingText) return "has text after its number";
  return "";
}

// An up vector that comes to nothing as the floats a cube stores cannot be meant.
void CheckCamera(const CubeModel& cube, Findings& found) {
  for (int i = 0; i < 9; ++i) {
    const ModelNumber<double>& number = cube.camera[i];
    if (!number.written.present) continue;
    const std::string why = CameraValueProblem(number, keys::kCameraKeys[i].defaultValue);
    if (why.empty()) continue;
    found.Warn(FindingKind::kCameraValueIgnored, cube.section, keys::kCameraKeys[i].name,
               number.written.line,
               number.written.text + " " + why + ": it is read as " + Printf("%g", number.value) +
                   "; write a decimal number such as 1.5");
  }
  // Entries 6 to 8 are the up vector, cast to float as a cube stores them. For example, 1e-46 in
  // each is non-zero as a double, so ReadCameraNumber keeps it, but each rounds to 0 as a float
  // and the error follows. The error is placed on the line of the key at index 7, which is 0 when
  // that key is not written.
  const float up[3] = {static_cast<float>(cube.camera[6].value),
                       static_cast<float>(cube.camera[7].value),
                       static_cast<float>(cube.camera[8].value)};
  if (up[0] == 0 && up[1] == 0 && up[2] == 0) {
    const char* advice = "give it a length, e.g. CameraUpVector.y=1";
    found.Error(
        FindingKind::kUpVectorZero, cube.section, keys::kCameraKeys[7].name,
        cube.camera[7].written.line,
        std::string("the camera's up vector comes to (0, 0, 0), which points nowhere: ") + advice,
        Printf("the camera up vector of section %s in file %s comes to (0, 0, 0): %s",
               cube.section.c_str(), found.File(), advice));
  }
}

void CheckResolutionNumbers(const CubeModel& cube, Findings& found) {
  for (int face = 0; face < kFacesPerCube; ++face) {
    const ModelText& text = cube.faceResolution[face];
    // Missing, "NONE" and empty resolution keys are skipped here.
    if (!text.present || text.text.empty()) continue;
    const std::string key = keys::FaceResolutionKey(face + 1);
    int numbers[16];
    const int read = ReadResolutionNumbers(text.text, numbers);
    for (int t = 0; t < read; ++t) {
      const int n = numbers[t];
      // Each number outside 0, 64, 128, 256 and 512 gets its own warning, naming the tile by its
      // 0-based position.
      if (n == 0 || n == 64 || n == 128 || n == 256 || n == 512) continue;
      found.Warn(FindingKind::kTileResolutionRounded, cube.section, key, text.line,
                 "tile " + std::to_string(t) + " is " + std::to_string(n) +
                     ", which is stored at 512; use 0 (no tile), 64, 128, 256 or 512");
    }
    // With no number read, the message speaks of every tile; otherwise it names tiles `read` to
    // 15.
    if (read < 16) {
      found.Warn(FindingKind::kResolutionsShort, cube.section, key, text.line,
                 "gives " + std::to_string(read) + " of 16 tile resolutions" +
                     (read > 0 ? ": tiles " + std::to_string(read) + " to 15" : ": every tile") +
                     " is stored at 128; write 16 numbers separated by commas");
    }
  }
}

// The largest resolution a tile of the cube is stored at; 0 when no tile is.
int LargestTile(const CubeModel& cube) {
  int largest = 0;
  for (const FaceResolution& resolution : cube.resolutions) {
    for (int t = 0; t < kTilesPerFace; ++t) {
      // Bit t of tileMask marks tile t as used. The tile's column is t % kTilesPerRow and its row
      // is t / kTilesPerRow. All six faces are looked at.
      if (resolution.tileMask & (1u << t)) {
        largest = std::max(largest, TileResolution(resolution.resolutionCodes, t % kTilesPerRow,
                                                   t / kTilesPerRow));
      }
    }
  }
  return largest;
}

// "faces must be 512, 1024 or 2048 pixels square", from the tiles asked for.
std::string FaceSizeAdvice(const CubeModel& cube) {
  const int largest = LargestTile(cube);
  if (largest == 0) return "faces must be square";
  // The three sides that fit are one, two and four times kTilesPerRow tiles of the largest
  // resolution asked for.
  const int sizes[] = {kTilesPerRow * largest, 2 * kTilesPerRow * largest,
                       4 * kTilesPerRow * largest};
  return "faces must be " + std::to_string(sizes[0]) + ", " + std::to_string(sizes[1]) + " or " +
         std::to_string(sizes[2]) + " pixels square";
}

int PixelSizeOf(int bitsPerPixel) {
  // Any depth other than 16 bits counts as 3 bytes, so 24-bit and 32-bit faces pass CheckFaceSides
  // as one pixel size. A 32-bit face's fourth byte is added only in FaceShapeFinding's byte total.
  return bitsPerPixel == 16 ? 2 : 3;
}

PixelLayout LayoutOf(int bitsPerPixel) {
  return bitsPerPixel == 16 ? kLayout555 : kLayout888;
}

std::string TilesAdvice(const CubeModel& cube, int width) {
  return "the faces are " + std::to_string(width) +
         " pixels square, which cannot be cut into the tiles asked for: " + FaceSizeAdvice(cube) +
         " (4 x 4 tiles of " + std::to_string(LargestTile(cube)) +
         " pixels, or twice or four times that)";
}

bool CheckFaceSides(const CubeModel& cube, const FaceHeader faces[kFacesPerCube], Findings& found) {
  const char* section = cube.section.c_str();
  const FaceHeader& first = faces[0];
  // Every face is compared with face 1, which always matches itself. The first mismatch is
  // reported and false is returned, so at most one error is added.
  for (int i = 0; i < kFacesPerCube; ++i) {
    const FaceHeader& face = faces[i];
    const std::string name = "face " + std::to_string(i + 1);
    if (face.width != face.height) {
      found.Error(FindingKind::kFaceNotSquare, cube.section, keys::kBasenameTga, cube.basename.line,
                  name + " is " + std::to_string(face.width) + "x" + std::to_string(face.height) +
                      " pixels: " + FaceSizeAdvice(cube),
                  Printf("face %d of section %s is %dx%d pixels: faces must be square", i + 1,
                         section, face.width, face.height));
      return false;
    }
    if (face.width != first.width) {
      found.Error(FindingKind::kFaceSizesDiffer, cube.section, keys::kBasenameTga,
                  cube.basename.line,
                  name + " is " + std::to_string(face.width) + " pixels wide and face 1 " +
                      std::to_string(first.width) + ": the six faces must have one size",
                  Printf("face %d of section %s is %d pixels wide and face 1 %d: the six faces "
                         "must have one size",
                         i + 1, section, face.width, first.width));
      return false;
    }
    if (PixelSizeOf(face.bitsPerPixel) != PixelSizeOf(first.bitsPerPixel)) {
      const std::string refusal = Printf(
          "face %d of section %s has %d bits per pixel and face 1 %d: the six faces "
          "must have one pixel size",
          i + 1, section, face.bitsPerPixel, first.bitsPerPixel);
      found.Error(FindingKind::kFaceDepthsDiffer, cube.section, keys::kBasenameTga,
                  cube.basename.line, refusal, refusal);
      return false;
    }
  }
  return true;
}

}  // namespace

std::size_t NameDistance(const std::string& a, const std::string& b) {
  const std::string x = Lower(a);
  const std::string y = Lower(b);
  // Case-insensitive edit distance computed with a single row. `diagonal` holds the previous row's
  // value at j - 1 before it is overwritten. For example, "totalcube" against "TotalCubes" gives
  // 1.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

std::vector<Finding> GeneralFindings(const IniModel& model) {
  Findings found(model);
  const ModelNumber<std::int32_t>& total = model.totalCubes;
  const std::string general = keys::kGeneral;
  const int line = total.written.line;
  // The four cases exclude each other, so at most one finding comes back. The first one fires both
  // when TotalCubes is missing and when it is written empty.
  if (total.written.text.empty()) {
    CountMissing(model, found);
  } else if (!total.read) {
    found.Error(FindingKind::kCountNotANumber, general, keys::kTotalCubes, line,
                total.written.text + " is not a number: give the number of [" + keys::kCubePrefix +
                    "N] sections",
                Printf("invalid %s (%s) in section %s in file %s: give the number of %sN sections",
                       keys::kTotalCubes, total.written.text.c_str(), keys::kGeneral, found.File(),
                       keys::kCubePrefix));
  } else if (total.value < 0) {
    found.Error(FindingKind::kCountNegative, general, keys::kTotalCubes, line,
                "is " + std::to_string(total.value) +
                    ": a count cannot be negative; give the number of [" + keys::kCubePrefix +
                    "N] sections",
                Printf("invalid %s (%d) in section %s in file %s: a count cannot be negative",
                       keys::kTotalCubes, total.value, keys::kGeneral, found.File()));
  } else if (total.refusal == NumberRefusal::kTrailingText) {
    found.Warn(FindingKind::kNumberWithText, general, keys::kTotalCubes, line,
               total.written.text + " is read as " + std::to_string(total.value) +
                   ": the text after the number is not read; remove it");
  }
  return found.Take();
}

std::vector<Finding> PaletteFindings(const IniModel& model) {
  Findings found(model);
  CheckColors(model, found);
  // File sets are judged only when the colour count raised no error.
  if (!found.HasError()) CheckFileSets(model, found);
  return found.Take();
}

std::vector<Finding> CubeFindings(const IniModel& model, const CubeModel& cube) {
  Findings found(model);
  CheckSourceAndFormat(cube, found);
  // Without a usable source and a known format, no later rule of the cube can be judged, so those
  // checks stop here. The three checks after it each run in full and can add findings together.
  if (found.HasError()) return found.Take();
  CheckProjectionKeys(cube, found);
  CheckCamera(cube, found);
  CheckResolutionNumbers(cube, found);
  return found.Take();
}

// The pointer points into `findings` and is valid only while that vector lives unchanged.
const Finding* FirstError(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    if (finding.severity == FindingSeverity::kError) return &finding;
  }
  return nullptr;
}

std::int32_t FirstCubeRefused(const IniModel& model) {
  for (const CubeModel& cube : model.cubes) {
    const std::vector<Finding> findings = CubeFindings(model, cube);
    // Returns the 0-based index. An absent cube at the end of `cubes` always yields an error here,
    // so it is returned when every cube before it passes; -1 only when all pass.
    if (FirstError(findings) != nullptr) return cube.index;
  }
  return -1;
}

const CubeModel* FirstPaletteCube(const IniModel& model) {
  for (const CubeModel& cube : model.cubes) {
    // The walk stops at the first absent cube, the point where a build stops too.
    if (!cube.present) break;
    if (CubeFormatLayout(cube.formatCode) == kLayoutPal8) return &cube;
  }
  return nullptr;
}

std::string DescribeFileSets(const IniModel& model) {
  std::string text;
  for (std::size_t i = 0; i < model.palette.fileSets.size(); ++i) {
    if (!text.empty()) text += ", ";
    const ModelText& set = model.palette.fileSets[i];
    text +=
        keys::FileSetKey(static_cast<long>(i + 1)) + " (" + (set.present ? set.text : "none") + ")";
  }
  return text;
}

std::optional<Finding> NoSampleFinding(const IniModel& model) {
  const CubeModel* cube = FirstPaletteCube(model);
  Findings found(model);
  // With no cube in a palette format, a palette built without samples only loses the user's
  // colours, so this is a warning; otherwise it is an error.
  if (cube == nullptr) {
    found.Warn(FindingKind::kNoUsableSample, keys::kPalette, "", model.palette.line,
               "the palette would come from no sample at all: it would hold none of your "
               "colours; make the file sets match readable images");
    return Only(found.Take());
  }
  found.Error(FindingKind::kNoUsableSample, keys::kPalette, "", model.palette.line,
              "no sample can be used, and " + cube->section + " (" + cube->format.text +
                  ") takes its colours from the palette, so the build fails; make the file "
                  "sets match readable images",
              Printf("no sample image of %s in section %s in file %s could be used, and %s "
                     "(%s) takes its colours from the colour map they make; have the file sets "
                     "name pictures that exist and load",
                     DescribeFileSets(model).c_str(), keys::kPalette, found.File(),
                     cube->section.c_str(), cube->format.text.c_str()));
  return Only(found.Take());
}

int LoadedFaceSide(int side) {
  for (const int borderless : kBorderlessWidths) {
    // Only the borderless widths 1016 and 504 grow, by kFaceBorderBlocks on each side; every other
    // side is returned as it is.
    if (side == borderless) return side + 2 * kFaceBorderBlocks;
  }
  return side;
}

std::optional<Finding> FaceShapeFinding(const IniModel& model, const CubeModel& cube,
                                        const FaceHeader faces[kFacesPerCube]) {
  Findings found(model);
  const char* section = cube.section.c_str();
  // Shape is checked first; each later step runs only when the earlier ones passed, and only the
  // first error is returned.
  if (!CheckFaceSides(cube, faces, found)) return Only(found.Take());
  const FaceHeader& first = faces[0];
  if (first.width % kTilesPerRow != 0) {
    found.Error(FindingKind::kFaceWidthNotTiled, cube.section, keys::kBasenameTga,
                cube.basename.line, TilesAdvice(cube, first.width),
                Printf("the faces of section %s are %d pixels wide: a width that is not a "
                       "multiple of 4 cannot be cut into tiles",
                       section, first.width));
    return Only(found.Take());
  }
  if (!FormatCanBeMadeFrom(cube.formatCode, LayoutOf(first.bitsPerPixel))) {
    const std::string refusal = Printf("format %s of section %s cannot be made from %d-bit faces",
                                       cube.format.text.c_str(), section, first.bitsPerPixel);
    found.Error(FindingKind::kFormatNotFromDepth, cube.section, keys::kFormat, cube.format.line,
                refusal, refusal);
    return Only(found.Take());
  }
  std::uint64_t total = 0;
  for (int i = 0; i < kFacesPerCube; ++i) {
    const std::uint64_t pixels = std::uint64_t(faces[i].width) * std::uint64_t(faces[i].height);
    // Bytes per pixel are 2 for 16 bits, 3 for 24 bits and 4 for 32 bits. Six 32-bit faces of 4096
    // x 4096 come to exactly kMaxFaceBytes and pass, since the test is strict; a side of 4097 is
    // refused.
    total += pixels * (PixelSizeOf(faces[i].bitsPerPixel) + (faces[i].bitsPerPixel == 32 ? 1 : 0));
  }
  if (total > kMaxFaceBytes) {
    const std::string refusal = Printf(
        "the faces of section %s would take %llu bytes once loaded, more than the %llu that "
        "six faces of 4096 x 4096 pixels take: make the faces smaller",
        section, static_cast<unsigned long long>(total),
        static_cast<unsigned long long>(kMaxFaceBytes));
    found.Error(FindingKind::kFacesTooLarge, cube.section, keys::kBasenameTga, cube.basename.line,
                refusal, refusal);
  }
  return Only(found.Take());
}

std::optional<Finding> TileResolutionFinding(const IniModel& model, const CubeModel& cube,
                                             int loadedWidth) {
  Findings found(model);
  // Each tile's side is the loaded face width divided by kTilesPerRow. TileSideReduces decides
  // whether a resolution can be reached from it, and the first tile that cannot is reported.
  const int tileSide = loadedWidth / kTilesPerRow;
  for (int i = 0; i < kFacesPerCube; ++i) {
    const FaceResolution& resolution = cube.resolutions[i];
    for (int t = 0; t < kTilesPerFace; ++t) {
      if (!(resolution.tileMask & (1u << t))) continue;
      const int r = TileResolution(resolution.resolutionCodes, t % kTilesPerRow, t / kTilesPerRow);
      if (TileSideReduces(tileSide, r)) continue;
      const std::string key = keys::FaceResolutionKey(i + 1);
      // With a panorama the finding is placed on the resolution key; with face files it is placed
      // on BasenameTGA, but it uses the resolution key's line either way.
      found.Error(FindingKind::kTileNotReducible, cube.section,
                  cube.panorama.present ? key : keys::kBasenameTga, cube.faceResolution[i].line,
                  TilesAdvice(cube, loadedWidth),
                  Printf("%s of section %s stores tile %d at %d pixels, but the tiles of "
                         "%d-pixel faces are %d pixels: a tile's resolution must be its side "
                         "divided by a power of two",
                         key.c_str(), cube.section.c_str(), t, r, loadedWidth, tileSide));
      return Only(found.Take());
    }
  }
  return std::nullopt;
}

Finding PanoramaRefusal(const IniModel& model, const CubeModel& cube, const std::string& problem,
                        const std::string& resolved) {
  Findings found(model);
  found.Error(
      FindingKind::kPanoramaNotProjectable, cube.section, keys::kPanorama, cube.panorama.line,
      "cannot project " + resolved + ": " + problem,
      Printf("cannot project %s (%s) in section %s in file %s: %s", keys::kPanorama,
             cube.panorama.text.c_str(), cube.section.c_str(), found.File(), problem.c_str()));
  // Exactly one error was added just above, so Only always holds a value here.
  return std::move(*Only(found.Take()));
}

std::optional<Finding> PanoramaFinding(const IniModel& model, const CubeModel& cube,
                                       const FaceHeader& panorama, const std::string& resolved) {
  const std::string problem =
      PanoramaShapeProblem(panorama.width, panorama.height, panorama.bitsPerPixel);
  // An empty problem from PanoramaShapeProblem means the panorama can be projected, so there is no
  // finding.
  if (problem.empty()) return std::nullopt;
  return PanoramaRefusal(model, cube, problem, resolved);
}

}  // namespace panomix
