#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/CubeGeometry.h"
#include "pipeline/IniModel.h"

// The rules a cube specifier must meet, each written once. A rule yields a finding with
// its place; an error carries the words the build refuses with, which `check` reports in
// its own, so that check's errors are exactly the build's refusals, found without building.
namespace panomix {

// An error is something the build would fail on; a warning is something it would pass
// over in silence (a key it never reads, a sample it skips) that likely makes a result the
// user did not mean.
enum class FindingSeverity { kWarning, kError };

// What a finding is about, so that tests and the printing of many alike can tell them apart.
enum class FindingKind {
  kOther,
  // [General]
  kCountNegative,
  kCountNotANumber,
  kCountMissing,
  kCountMistyped,
  kNumberWithText,
  // [Palette_1]
  kPaletteMissing,
  kColorsOutOfRange,
  kNoFileSets,
  kFileSetMissing,
  kNoUsableSample,
  kSampleSkipped,
  kFileSetMatchesNothing,
  // [Cube_N]
  kCubeSectionMissing,
  kFacesNotNamed,
  kFacesNamedTwice,
  kFormatMissing,
  kFormatUnknown,
  kNoWildcard,
  kPanoramaNamesNoFile,
  kFaceSizeInvalid,
  kYawInvalid,
  kProjectionKeyUnused,
  kCameraValueIgnored,
  kUpVectorZero,
  kTileResolutionRounded,
  kResolutionsShort,
  // Faces and panoramas, from their headers.
  kFaceMissing,
  kFaceUnreadable,
  kFaceNotSquare,
  kFaceSizesDiffer,
  kFaceDepthsDiffer,
  kFaceWidthNotTiled,
  kFormatNotFromDepth,
  kFacesTooLarge,
  kTileNotReducible,
  kPanoramaUnreadable,
  kPanoramaNotProjectable,
  // The file's layout, seen by check alone.
  kLineBeforeSection,
  kSectionRepeated,
  kKeyRepeated,
  kUnknownKey,
  kUnknownSection,
  kSectionNotRead,
  kFileSetNotRead,
  kIniUnreadable,
};

struct Finding {
  FindingSeverity severity = FindingSeverity::kWarning;
  std::string file;     // the cube specifier
  std::string section;  // empty when the finding is about the whole file
  std::string key;      // empty when the finding is about the whole section
  std::string message;  // what is wrong and what to do about it
  // The build warns of this itself as it reads the samples: the warnings shown before a
  // build leave it out, so that nothing is said twice.
  bool buildReportsIt = false;
  FindingKind kind = FindingKind::kOther;
  int line = 0;              // of the key or section; 0 when not known
  std::string refusal = {};  // an error's words in the build's log
};

// Edit distance of two names, letters compared without case.
std::size_t NameDistance(const std::string& a, const std::string& b);

// The rules of [General]: the cube count.
std::vector<Finding> GeneralFindings(const IniModel& model);
// The rules of [Palette_1] that need no sample read.
std::vector<Finding> PaletteFindings(const IniModel& model);
// The rules of one cube that need no face read.
std::vector<Finding> CubeFindings(const IniModel& model, const CubeModel& cube);

// The first error among `findings`, or null; never of a list about to be destroyed.
const Finding* FirstError(const std::vector<Finding>& findings);
const Finding* FirstError(std::vector<Finding>&& findings) = delete;

// The first cube whose own rules the build is sure to refuse, -1 when there is none.
std::int32_t FirstCubeRefused(const IniModel& model);

// The first cube the build reaches whose tiles index the palette, or null.
const CubeModel* FirstPaletteCube(const IniModel& model);

// The refusal of a build whose palette was made from no sample, when a cube takes its
// colours from it; `fileSets` describes the file sets.
std::optional<Finding> NoSampleFinding(const IniModel& model);

// The file sets as their keys name them: "FileSet_1 (faces\*.tga), ...".
std::string DescribeFileSets(const IniModel& model);

// A face as its header gives it.
struct FaceHeader {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
};

// The side a face has once loaded: borderless faces (1016 and 504 pixels square) get
// their tile borders, 4 blocks of pixels on each side.
int LoadedFaceSide(int side);
inline constexpr int kFaceBorderBlocks = 4;
// The most bytes the six loaded faces of one cube may take (see IniRules.cpp).
extern const std::uint64_t kMaxFaceBytes;

// The rules six faces must meet to be tiled in the cube's format, judged from their
// headers as loaded (LoadedFaceSide applied): one square size, one pixel size, a width
// that cuts into tiles, a format that can be made from them, a size within kMaxFaceBytes.
std::optional<Finding> FaceShapeFinding(const IniModel& model, const CubeModel& cube,
                                        const FaceHeader faces[kFacesPerCube]);
// Each stored tile's resolution must be its side divided by a power of two.
std::optional<Finding> TileResolutionFinding(const IniModel& model, const CubeModel& cube,
                                             int loadedWidth);
// The refusal of a panorama that cannot be projected, for `problem`
// (PanoramaShapeProblem's words); check names it by `resolved`, its path from the INI's
// folder.
Finding PanoramaRefusal(const IniModel& model, const CubeModel& cube, const std::string& problem,
                        const std::string& resolved);
// Whether a panorama of this header can be projected.
std::optional<Finding> PanoramaFinding(const IniModel& model, const CubeModel& cube,
                                       const FaceHeader& panorama, const std::string& resolved);

}  // namespace panomix
