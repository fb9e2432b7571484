#include "pipeline/IniCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string_view>

#include "cubefile/CubeFileFormat.h"
#include "foundation/FileOpen.h"
#include "foundation/IniKeys.h"
#include "foundation/Text.h"
#include "image/ImageLoad.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/CubeSection.h"
#include "pixel/PixelFormat.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/StatusSink.h"
#include "projection/EquirectToCube.h"

namespace panomix {
namespace {

namespace keys = ini_keys;

constexpr int kMostColors = 256;
// Missing cube sections named one by one; the rest are counted.
constexpr int kMissingSectionsNamed = 3;
// Faces that come without tile borders and are enlarged by 8 pixels before tiling.
constexpr int kBorderlessWidths[] = {1016, 504};
constexpr int kBorderPixels = 8;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsNone(const std::string& text) {
  return EqualsIgnoreCase(text, "NONE");
}

// The number n of a name "PREFIXn" (n from 1, written without leading zeros, as the
// build's "%d" writes it); 0 when `name` is no such name.
long NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !EqualsIgnoreCase(name.substr(0, prefix.size()), prefix))
    return 0;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.front() == '0') return 0;
  long n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return error == std::errc() && end == digits.data() + digits.size() && n > 0 ? n : 0;
}

std::string Numbered(const char* prefix, long n) {
  return prefix + std::to_string(n);
}

std::string FaceResolutionKey(int face) {
  char key[32];
  std::snprintf(key, sizeof key, keys::kFaceResolutionFormat, face);
  return key;
}

// The known name nearest to `name`, or "" when none is near enough to be a typing slip.
std::string Nearest(const std::string& name, const std::vector<std::string>& known) {
  std::string best;
  std::size_t bestDistance = std::max<std::size_t>(2, name.size() / 4) + 1;
  for (const std::string& candidate : known) {
    const std::size_t d = NameDistance(name, candidate);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best;
}

// "512, 1024 or 2048".
std::string SizeList(const std::vector<int>& sizes) {
  std::string list;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i > 0) list += i + 1 == sizes.size() ? " or " : ", ";
    list += std::to_string(sizes[i]);
  }
  return list;
}

struct FaceShape {
  int width = 0;
  int height = 0;
};

class Checker {
 public:
  Checker(const Profile& ini, const std::string& folder, CheckDepth depth)
      : ini_(ini), folder_(folder), depth_(depth) {}
  std::vector<Finding> Run();

 private:
  void Add(FindingSeverity severity, const std::string& section, const std::string& key,
           const std::string& message) {
    findings_.push_back({severity, ini_.Path(), section, key, message});
  }
  void Warn(const std::string& section, const std::string& key, const std::string& message) {
    Add(FindingSeverity::kWarning, section, key, message);
  }
  void Error(const std::string& section, const std::string& key, const std::string& message) {
    Add(FindingSeverity::kError, section, key, message);
  }
  void WarnAsTheBuildWill(const std::string& section, const std::string& key,
                          const std::string& message) {
    Warn(section, key, message);
    findings_.back().buildReportsIt = true;
  }
  std::string FirstPaletteCube() const;

  void CheckLayout();
  void CheckSectionLine(const ProfileEntry& entry);
  void CheckKeyLine(const ProfileEntry& entry);
  void CheckUnknownKey(const std::string& section, const std::string& key);
  void CheckMissingSections();
  void ReportMissingSection(const std::string& section, const std::string& why);
  void CheckCount();
  void CheckPalette();
  void CheckSamples(int sets);
  bool SampleLoads(const std::string& path, ImageLoadError& why) const;
  void CheckCube(const std::string& section);
  void CheckFormat(const std::string& section);
  void CheckPanorama(const std::string& section, const std::string& path);
  void CheckProjectionKeys(const std::string& section);
  void CheckBasename(const std::string& section, const std::string& basename);
  void CheckResolutionKeys(const std::string& section, FaceResolution resolutions[kFacesPerCube]);
  void CheckFaceSizes(const std::string& section, const FaceShape shapes[kFacesPerCube],
                      const FaceResolution resolutions[kFacesPerCube]);

  // Which known section `name` is ("" when none), and whether a build reads it.
  std::string KnownSection(const std::string& name) const;
  std::vector<std::string> KnownKeys(const std::string& section) const;
  std::string SectionList() const;

  const Profile& ini_;
  std::string folder_;
  CheckDepth depth_;
  std::vector<Finding> findings_;
  long cubes_ = 0;
  int fileSets_ = 0;
  // Sections present (their first line), by lower-case name.
  std::map<std::string, int> sections_;
  // Sections that are not read, by line, in file order: candidates for a missing one.
  std::vector<std::pair<std::string, int>> unknownSections_;
  // The section of the key lines being read, and whether its keys are checked.
  std::string current_;
  bool checkKeys_ = false;
  std::map<std::string, int> keysOfCurrent_;
};

std::vector<Finding> Checker::Run() {
  const std::int32_t cubes = ini_.GetInt(keys::kGeneral, keys::kTotalCubes, 0);
  cubes_ = std::max<std::int32_t>(cubes, 0);
  fileSets_ = std::max<std::int32_t>(ini_.GetInt(keys::kPalette, keys::kTotalFileSets, 0), 0);
  CheckLayout();
  CheckMissingSections();
  CheckCount();
  CheckPalette();
  for (long i = 1; i <= cubes_; ++i) {
    const std::string section = Numbered(keys::kCubePrefix, i);
    if (sections_.count(Lower(section)) != 0) CheckCube(section);
    if (sections_.count(Lower(section)) == 0) break;  // the build ends at the first missing
  }
  return std::move(findings_);
}

std::string Checker::KnownSection(const std::string& name) const {
  if (EqualsIgnoreCase(name, keys::kGeneral)) return keys::kGeneral;
  if (EqualsIgnoreCase(name, keys::kPalette)) return keys::kPalette;
  const long n = NumberAfter(name, keys::kCubePrefix);
  return n >= 1 && n <= cubes_ ? Numbered(keys::kCubePrefix, n) : std::string();
}

std::vector<std::string> Checker::KnownKeys(const std::string& section) const {
  if (section == keys::kGeneral) return {keys::kTotalCubes};
  if (section == keys::kPalette) {
    std::vector<std::string> known = {keys::kNumberOfColors, keys::kTotalFileSets};
    for (int i = 1; i <= std::clamp(fileSets_, 1, 99); ++i)
      known.push_back(Numbered(keys::kFileSetPrefix, i));
    return known;
  }
  std::vector<std::string> known(keys::CubePlainKeys().begin(), keys::CubePlainKeys().end());
  for (const keys::CameraKey& camera : keys::kCameraKeys)
    known.push_back(camera.name);
  for (int face = 1; face <= kFacesPerCube; ++face)
    known.push_back(FaceResolutionKey(face));
  return known;
}

std::string Checker::SectionList() const {
  std::string list = std::string(keys::kGeneral) + ", " + keys::kPalette;
  if (cubes_ == 1) list += " and " + Numbered(keys::kCubePrefix, 1);
  if (cubes_ > 1)
    list += " and " + Numbered(keys::kCubePrefix, 1) + " to " + Numbered(keys::kCubePrefix, cubes_);
  return list;
}

void Checker::CheckLayout() {
  for (const ProfileEntry& entry : ini_.Entries()) {
    if (entry.key.empty()) {
      CheckSectionLine(entry);
    } else {
      CheckKeyLine(entry);
    }
  }
}

void Checker::CheckSectionLine(const ProfileEntry& entry) {
  current_ = entry.section;
  keysOfCurrent_.clear();
  checkKeys_ = false;
  const auto [first, added] = sections_.emplace(Lower(entry.section), entry.line);
  if (!added) {
    Warn(entry.section, "",
         "the section is written again at line " + std::to_string(entry.line) +
             ", whose keys are not read: only the first, at line " + std::to_string(first->second) +
             ", is; merge the two");
    return;
  }
  const std::string known = KnownSection(entry.section);
  if (!known.empty()) {
    current_ = known;
    checkKeys_ = true;
    return;
  }
  if (NumberAfter(entry.section, keys::kCubePrefix) > 0) {
    Warn(entry.section, "",
         "the section is not read: " + std::string(keys::kTotalCubes) + " in [" + keys::kGeneral +
             "] is " + std::to_string(cubes_) + "; raise it or remove the section");
    return;
  }
  unknownSections_.emplace_back(entry.section, entry.line);
}

void Checker::CheckKeyLine(const ProfileEntry& entry) {
  if (entry.section.empty()) {
    Warn("", entry.key,
         "line " + std::to_string(entry.line) +
             " comes before the first section and is not read; put it under its section");
    return;
  }
  if (!checkKeys_) return;  // the section itself is reported
  const auto [first, added] = keysOfCurrent_.emplace(Lower(entry.key), entry.line);
  if (!added) {
    Warn(current_, entry.key,
         "written again at line " + std::to_string(entry.line) +
             ", which is not read: only the value at line " + std::to_string(first->second) +
             " is; remove one of them");
    return;
  }
  CheckUnknownKey(current_, entry.key);
}

void Checker::CheckUnknownKey(const std::string& section, const std::string& key) {
  const std::vector<std::string> known = KnownKeys(section);
  for (const std::string& name : known) {
    if (EqualsIgnoreCase(name, key)) return;
  }
  if (section == keys::kPalette) {
    const long n = NumberAfter(key, keys::kFileSetPrefix);
    if (n > fileSets_) {
      Warn(section, key,
           "not read: " + std::string(keys::kTotalFileSets) + " is " + std::to_string(fileSets_) +
               "; raise it to " + std::to_string(n) + " to use this file set");
      return;
    }
    if (n > 0) return;
  }
  const std::string nearest = Nearest(key, known);
  if (!nearest.empty()) {
    Warn(section, key, "did you mean " + nearest + "? The build reads no key " + key);
    return;
  }
  std::string list;
  for (const std::string& name : known)
    list += (list.empty() ? "" : ", ") + name;
  Warn(section, key,
       "unknown key, which the build does not read; the keys of [" + section + "] are " + list);
}

void Checker::ReportMissingSection(const std::string& section, const std::string& why) {
  std::string message = "section [" + section + "] is missing: " + why;
  for (auto it = unknownSections_.begin(); it != unknownSections_.end(); ++it) {
    if (NameDistance(it->first, section) <= 2) {
      message += "; [" + it->first + "] at line " + std::to_string(it->second) +
                 " looks like it: rename it [" + section + "]";
      unknownSections_.erase(it);
      break;
    }
  }
  Error(section, "", message);
}

void Checker::CheckMissingSections() {
  if (sections_.count(Lower(keys::kPalette)) == 0) {
    ReportMissingSection(keys::kPalette,
                         "the colour map is made from the samples its file sets "
                         "name; add it with TotalFileSets=1 and FileSet_1=PATTERN");
  }
  // Past the last cube section the file has, every further one is missing: those are
  // counted, not looked up one by one.
  long lastPresent = 0;
  for (const auto& [name, line] : sections_) {
    const long n = NumberAfter(name, keys::kCubePrefix);
    if (n <= cubes_) lastPresent = std::max(lastPresent, n);
  }
  const long looked = std::min<long>(cubes_, lastPresent + kMissingSectionsNamed);
  long missing = cubes_ - looked;
  long named = 0;
  long firstUnnamed = looked + 1;
  for (long i = 1; i <= looked; ++i) {
    const std::string section = Numbered(keys::kCubePrefix, i);
    if (sections_.count(Lower(section)) != 0) continue;
    if (named == kMissingSectionsNamed) {
      ++missing;
      firstUnnamed = std::min(firstUnnamed, i);
      continue;
    }
    ++named;
    ReportMissingSection(section, std::string(keys::kTotalCubes) + " in [" + keys::kGeneral +
                                      "] is " + std::to_string(cubes_) +
                                      "; add the section or lower the count");
  }
  if (missing > 0) {
    Error("", "",
          std::to_string(missing) + " more cube sections from [" +
              Numbered(keys::kCubePrefix, firstUnnamed) + "] on are missing: " + keys::kTotalCubes +
              " in [" + keys::kGeneral + "] is " + std::to_string(cubes_));
  }
  for (const auto& [name, line] : unknownSections_) {
    std::vector<std::string> known = {keys::kGeneral, keys::kPalette};
    for (long i = 1; i <= std::min<long>(cubes_, 99); ++i)
      known.push_back(Numbered(keys::kCubePrefix, i));
    const std::string nearest = Nearest(name, known);
    Warn(name, "",
         nearest.empty()
             ? "unknown section, which the build does not read; it reads " + SectionList()
             : "did you mean [" + nearest + "]? The build reads no section [" + name + "]");
  }
}

void Checker::CheckCount() {
  const std::string general = keys::kGeneral;
  const std::string total = keys::kTotalCubes;
  const std::int32_t cubes = ini_.GetInt(general, total, 0);
  if (cubes < 0) {
    Error(general, total,
          "is " + std::to_string(cubes) + ": a count cannot be negative; give the number of [" +
              keys::kCubePrefix + "N] sections");
  } else if (IsNone(ini_.GetString(general, total, "none"))) {
    // A count of 0 written out makes a file of the colour map alone, on purpose.
    Warn(general, total,
         std::string("is missing") + ": the cube file would hold no cubes; write " + total +
             "=N in [General], N the number of [" + keys::kCubePrefix + "N] sections");
  }
}

void Checker::CheckPalette() {
  const std::string palette = keys::kPalette;
  if (sections_.count(Lower(palette)) == 0) return;
  const std::int32_t colors = ini_.GetInt(palette, keys::kNumberOfColors, kMostColors);
  if (colors > kMostColors) {
    Error(palette, keys::kNumberOfColors,
          "is " + std::to_string(colors) + ": at most " + std::to_string(kMostColors) +
              " colours; use a number from 1 to 256");
  }
  const std::int32_t sets = ini_.GetInt(palette, keys::kTotalFileSets, 0);
  if (sets == 0) {
    Error(palette, keys::kTotalFileSets,
          "is missing or 0: the colour map is made from the samples of its file sets; write "
          "TotalFileSets=1 and FileSet_1=PATTERN, e.g. samples/*.tga");
    return;
  }
  for (int i = 1; i <= sets; ++i) {
    const std::string key = Numbered(keys::kFileSetPrefix, i);
    if (IsNone(ini_.GetString(palette, key, "none"))) {
      Error(palette, key,
            "is missing: " + std::string(keys::kTotalFileSets) + " is " + std::to_string(sets) +
                "; add " + key + "=PATTERN (e.g. samples/*.tga) or lower the count");
      return;
    }
  }
  CheckSamples(sets);
}

void Checker::CheckSamples(int sets) {
  const std::string palette = keys::kPalette;
  int readable = 0;
  for (int i = 1; i <= sets; ++i) {
    const std::string key = Numbered(keys::kFileSetPrefix, i);
    const std::string pattern = ini_.GetString(palette, key, "none");
    const std::size_t cut = LastSeparator(pattern);
    const std::string directory = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    int files = 0;
    for (const FoundEntry& entry : FindMatchingEntries(pattern, folder_)) {
      if (entry.isDirectory) continue;
      ++files;
      const std::string path = ResolvePathIn(folder_, directory + entry.name);
      ImageLoadError why;
      if (!SampleLoads(path, why)) {
        WarnAsTheBuildWill(palette, key, "sample skipped: " + ImageLoadMessage(path.c_str(), why));
        continue;
      }
      ++readable;
    }
    if (files == 0) {
      WarnAsTheBuildWill(
          palette, key,
          pattern + " matches no file in " + (folder_.empty() ? "." : folder_) +
              "; name image files (TGA, PNG, JPEG, TIFF) relative to the INI file's folder");
    }
  }
  if (readable != 0) return;
  const std::string paletteCube = FirstPaletteCube();
  if (paletteCube.empty()) {
    Warn(palette, "",
         "the palette would come from no sample at all: it would hold none of your colours; "
         "make the file sets match readable images");
  } else {
    Error(palette, "",
          "no sample can be used, and " + paletteCube +
              " takes its colours from the palette, so the build fails; make the file sets "
              "match readable images");
  }
}

// "Cube_N (FORMAT)" of the first cube the build reaches whose tiles index the palette, or
// empty when none does.
std::string Checker::FirstPaletteCube() const {
  for (long i = 1; i <= cubes_; ++i) {
    const std::string section = Numbered(keys::kCubePrefix, i);
    if (sections_.count(Lower(section)) == 0) break;
    const std::string format = ini_.GetString(section, keys::kFormat, "none");
    if (CubeFormatLayout(CubeFormatFromName(format.c_str())) == kLayoutPal8)
      return section + " (" + format + ")";
  }
  return std::string();
}

bool Checker::SampleLoads(const std::string& path, ImageLoadError& why) const {
  if (depth_ == CheckDepth::kQuick) {
    // Only a regular file is opened: a FIFO among the samples would block the open.
    std::uint8_t head[64] = {};
    std::size_t got = 0;
    int error = 0;
    if (std::FILE* file = OpenRegularFile(path.c_str(), error)) {
      got = std::fread(head, 1, sizeof head, file);
      std::fclose(file);
    }
    if (DetectImageFormat(std::span<const std::uint8_t>(head, got)) != ImageFormat::kUnknown)
      return true;
    // A file of no known format is refused at its first bytes: the full load below costs
    // nothing more and gives the reason in its usual words.
  }
  TgaImage* image = LoadImageFile(path.c_str(), nullptr, &why);
  if (image == nullptr) return false;
  TgaFree(image);
  return true;
}

void Checker::CheckCube(const std::string& section) {
  CheckFormat(section);
  const std::string panorama = ini_.GetString(section, keys::kPanorama, "none");
  if (!IsNone(panorama)) {
    if (!IsNone(ini_.GetString(section, keys::kBasenameTga, "none"))) {
      Error(section, keys::kPanorama,
            "is given with BasenameTGA: keep BasenameTGA for six face files or Panorama for one "
            "panorama");
    }
    CheckProjectionKeys(section);
    if (depth_ == CheckDepth::kFull) CheckPanorama(section, panorama);
    return;
  }
  for (const char* key : {keys::kFaceSize, keys::kYaw}) {
    if (!IsNone(ini_.GetString(section, key, "none"))) {
      Warn(section, key,
           "is read only with Panorama: the faces that BasenameTGA names are used as they are; "
           "remove it");
    }
  }
  const std::string basename = ini_.GetString(section, keys::kBasenameTga, "none");
  if (IsNone(basename)) {
    Error(section, keys::kBasenameTga,
          "is missing: write BasenameTGA=faces/cube*.tga, the * standing for the face "
          "number 1 to 6, or Panorama=PHOTO");
    return;
  }
  if (basename.rfind('*') == std::string::npos) {
    Error(section, keys::kBasenameTga,
          basename + " has no *: write * where the face number 1 to 6 goes, e.g. faces/cube*.tga");
    return;
  }
  if (depth_ == CheckDepth::kFull) {
    CheckBasename(section, basename);
  } else {
    FaceResolution resolutions[kFacesPerCube];
    CheckResolutionKeys(section, resolutions);
  }
}

void Checker::CheckFormat(const std::string& section) {
  const std::string name = ini_.GetString(section, keys::kFormat, "none");
  if (IsNone(name)) {
    Error(section, keys::kFormat,
          "is missing: write Format=NAME, NAME one of " + CubeFormatNameList());
  } else if (CubeFormatFromName(name.c_str()) == kFormatNone) {
    Error(section, keys::kFormat,
          name + " is not a storage format; use one of " + CubeFormatNameList());
  }
}

void Checker::CheckPanorama(const std::string& section, const std::string& path) {
  if (path.empty()) {
    Error(section, keys::kPanorama, "names no file: write e.g. Panorama=photo.jpg");
    return;
  }
  const std::string resolved = ResolvePathIn(folder_, path);
  ImageLoadError why;
  TgaImage* image = LoadImageFile(resolved.c_str(), nullptr, &why);
  if (image == nullptr) {
    Error(section, keys::kPanorama, ImageLoadMessage(resolved.c_str(), why));
    return;
  }
  std::string shape;
  if (!CheckPanoramaSize(image->width, image->height, shape))
    Error(section, keys::kPanorama, "cannot project " + resolved + ": " + shape);
  TgaFree(image);
}

// The keys that shape a projection, read as the build reads them.
void Checker::CheckProjectionKeys(const std::string& section) {
  const std::string side = ini_.GetString(section, keys::kFaceSize, "none");
  int faceSide = 0;
  if (!IsNone(side) && !ReadFaceSide(side, faceSide))
    Error(section, keys::kFaceSize, side + " is not a face size: use 512, 1024 or 2048");
  const std::string yaw = ini_.GetString(section, keys::kYaw, "none");
  double degrees = 0;
  if (!IsNone(yaw) && !ReadDegrees(yaw, degrees)) {
    Error(section, keys::kYaw,
          yaw +
              " is not a number of degrees: write e.g. Yaw=90 to turn face 1 a quarter turn "
              "to the right");
  }
}

void Checker::CheckBasename(const std::string& section, const std::string& basename) {
  FaceResolution resolutions[kFacesPerCube];
  CheckResolutionKeys(section, resolutions);
  FaceShape shapes[kFacesPerCube];
  bool loaded = true;
  for (int i = 0; i < kFacesPerCube; ++i) {
    std::string path = basename;
    path[basename.rfind('*')] = static_cast<char>('1' + i);
    const std::string resolved = ResolvePathIn(folder_, path);
    const std::string face = "face " + std::to_string(i + 1) + " (" + path + ")";
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) {
      Error(section, keys::kBasenameTga,
            face + " is missing: the six faces are the pattern with * replaced by 1 to 6");
      loaded = false;
      continue;
    }
    ImageLoadError why;
    TgaImage* image = LoadImageFile(resolved.c_str(), nullptr, &why);
    if (image == nullptr) {
      Error(section, keys::kBasenameTga, face + ": " + ImageLoadMessage(resolved.c_str(), why));
      loaded = false;
      continue;
    }
    shapes[i] = {image->width, image->height};
    TgaFree(image);
  }
  if (loaded) CheckFaceSizes(section, shapes, resolutions);
}

void Checker::CheckResolutionKeys(const std::string& section,
                                  FaceResolution resolutions[kFacesPerCube]) {
  for (int face = 1; face <= kFacesPerCube; ++face) {
    const std::string key = FaceResolutionKey(face);
    const std::string text = ini_.GetString(section, key, "none");
    if (IsNone(text) || text.empty()) continue;
    resolutions[face - 1] = ParseFaceResolution(text);
    int numbers[16];
    const int read = ReadResolutionNumbers(text, numbers);
    for (int t = 0; t < read; ++t) {
      const int n = numbers[t];
      if (n == 0 || n == 64 || n == 128 || n == 256 || n == 512) continue;
      Warn(section, key,
           "tile " + std::to_string(t) + " is " + std::to_string(n) +
               ", which is stored at 512; use 0 (no tile), 64, 128, 256 or 512");
    }
    if (read < 16) {
      Warn(section, key,
           "gives " + std::to_string(read) + " of 16 tile resolutions" +
               (read > 0 ? ": tiles " + std::to_string(read) + " to 15" : ": every tile") +
               " is stored at 128; write 16 numbers separated by commas");
    }
  }
}

void Checker::CheckFaceSizes(const std::string& section, const FaceShape shapes[kFacesPerCube],
                             const FaceResolution resolutions[kFacesPerCube]) {
  int largest = 0;
  for (int i = 0; i < kFacesPerCube; ++i) {
    for (int t = 0; t < kTilesPerFace; ++t) {
      if (resolutions[i].tileMask & (1u << t)) {
        largest = std::max(largest, TileResolution(resolutions[i].resolutionCodes, t % kTilesPerRow,
                                                   t / kTilesPerRow));
      }
    }
  }
  if (largest == 0) return;  // no tile is stored
  const std::vector<int> working = {kTilesPerRow * largest, 2 * kTilesPerRow * largest,
                                    4 * kTilesPerRow * largest};
  const std::string advice = "faces must be " + SizeList(working) + " pixels square";
  const FaceShape& first = shapes[0];
  for (int i = 0; i < kFacesPerCube; ++i) {
    const std::string face = "face " + std::to_string(i + 1);
    if (shapes[i].width != shapes[i].height) {
      Error(section, keys::kBasenameTga,
            face + " is " + std::to_string(shapes[i].width) + "x" +
                std::to_string(shapes[i].height) + " pixels: " + advice);
      return;
    }
    if (shapes[i].width != first.width) {
      Error(section, keys::kBasenameTga,
            face + " is " + std::to_string(shapes[i].width) + " pixels wide and face 1 " +
                std::to_string(first.width) + ": the six faces must have one size");
      return;
    }
  }
  int width = first.width;
  for (int borderless : kBorderlessWidths) {
    if (width == borderless) width += kBorderPixels;
  }
  bool tiles = width % kTilesPerRow == 0;
  const int side = width / kTilesPerRow;
  for (int i = 0; tiles && i < kFacesPerCube; ++i) {
    for (int t = 0; t < kTilesPerFace; ++t) {
      if (!(resolutions[i].tileMask & (1u << t))) continue;
      const int r =
          TileResolution(resolutions[i].resolutionCodes, t % kTilesPerRow, t / kTilesPerRow);
      tiles = tiles && TileSideReduces(side, r);
    }
  }
  if (!tiles) {
    Error(section, keys::kBasenameTga,
          "the faces are " + std::to_string(first.width) +
              " pixels square, which cannot be cut "
              "into the tiles asked for: " +
              advice + " (4 x 4 tiles of " + std::to_string(largest) +
              " pixels, or twice or four times that)");
  }
}

}  // namespace

std::size_t NameDistance(const std::string& a, const std::string& b) {
  const std::string x = Lower(a);
  const std::string y = Lower(b);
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

std::vector<Finding> CheckIni(const Profile& ini, const std::string& folder, CheckDepth depth) {
  return Checker(ini, folder, depth).Run();
}

std::vector<Finding> CheckIni(const std::string& iniPath, CheckDepth depth) {
  Profile ini;
  if (!ini.Load(iniPath)) {
    const std::string why =
        ini.LoadProblem().empty() ? "it cannot be opened; check the path" : ini.LoadProblem();
    return {{FindingSeverity::kError, iniPath, "", "", "cannot read the INI file: " + why}};
  }
  const std::string absolute = MakeAbsolute(iniPath);
  const std::size_t cut = LastSeparator(absolute);
  return CheckIni(ini, cut == 0 ? std::string("/") : FolderOf(absolute), depth);
}

void ShowIniWarnings(const std::string& iniPath, StatusSink& status) {
  for (const Finding& finding : CheckIni(iniPath, CheckDepth::kQuick)) {
    if (finding.severity == FindingSeverity::kWarning && !finding.buildReportsIt)
      status.ShowWarning(FindingText(finding));
  }
}

void ShowIniAdvice(const std::string& iniPath, StatusSink& status) {
  for (const Finding& finding : CheckIni(iniPath, CheckDepth::kFull)) {
    if (finding.severity == FindingSeverity::kError) status.ShowWarning(FindingText(finding));
  }
}

bool CheckAndBuild(const std::string& iniPath, StatusSink& status, int workers) {
  ShowIniWarnings(iniPath, status);
  std::atomic<int> busy{0};
  const bool built = BuildDriver(iniPath, &status, busy, DefaultBuildSteps(), workers);
  if (!built) ShowIniAdvice(iniPath, status);
  return built;
}

std::string FindingText(const Finding& finding) {
  std::string text = finding.file + ": ";
  if (!finding.section.empty()) text += "[" + finding.section + "] ";
  if (!finding.key.empty()) text += finding.key + ": ";
  return text + finding.message;
}

bool FindingsFail(const std::vector<Finding>& findings, bool strict) {
  return std::any_of(findings.begin(), findings.end(), [strict](const Finding& finding) {
    return strict || finding.severity == FindingSeverity::kError;
  });
}

}  // namespace panomix
