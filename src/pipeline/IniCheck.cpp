/*
 * Checks an INI profile against the build's rules and gathers findings without building anything.
 * A Checker reads the profile's IniModel once. Run then walks the raw lines in file order, reports
 * missing and unknown sections, and applies the general, palette and per-cube rules. Depending on
 * the depth, it also probes sample images and the headers of faces or panoramas. Cube sections the
 * build will not read are still checked, but their errors are lowered to warnings. The free
 * functions load the file and run a quick check before a build and a full check after a failed
 * one. They also format findings, capping how many lines each kind and severity gets.
 */
#include "pipeline/IniCheck.h"

#include <sys/stat.h>

#include <algorithm>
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
#include "pipeline/IniModel.h"
#include "pipeline/IniRules.h"
#include "pixel/PixelFormat.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/StatusSink.h"
#include "projection/EquirectToCube.h"

namespace panomix {
namespace {

namespace keys = ini_keys;

// Missing cube sections named one by one; the rest are counted.
constexpr int kMissingSectionsNamed = 3;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The number n of a name "PREFIXn" (n from 1, written without leading zeros, as the
// build writes it); 0 when `name` is no such name.
long NumberAfter(std::string_view name, std::string_view prefix) {
  return NumberedName(name, prefix);
}

std::string Numbered(const char* prefix, long n) {
  return prefix + std::to_string(n);
}

// The known name nearest to `name`, or "" when none is near enough to be a typing slip.
std::string Nearest(const std::string& name, const std::vector<std::string>& known) {
  std::string best;
  // A candidate must be within max(2, size / 4) edits to count: a 12-character name allows 3
  // edits, a 6-character name allows 2. On ties the earliest candidate wins.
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

class Checker {
 public:
  // The profile is held by reference, so it must outlive the checker; the model is read from it
  // once here.
  Checker(const Profile& ini, const std::string& folder, CheckDepth depth)
      : ini_(ini), model_(ReadIniModel(ini)), folder_(folder), depth_(depth) {}
  std::vector<Finding> Run();

 private:
  void Add(FindingSeverity severity, FindingKind kind, const std::string& section,
           const std::string& key, const std::string& message) {
    // Every finding names the INI file's path and starts with buildReportsIt false.
    findings_.push_back({severity, ini_.Path(), section, key, message, false, kind});
  }
  void Warn(FindingKind kind, const std::string& section, const std::string& key,
            const std::string& message) {
    Add(FindingSeverity::kWarning, kind, section, key, message);
  }
  void Error(FindingKind kind, const std::string& section, const std::string& key,
             const std::string& message) {
    Add(FindingSeverity::kError, kind, section, key, message);
  }
  void WarnAsTheBuildWill(FindingKind kind, const std::string& section, const std::string& key,
                          const std::string& message) {
    // Marked so that ShowIniWarnings does not repeat a warning the build prints itself.
    Warn(kind, section, key, message);
    findings_.back().buildReportsIt = true;
  }
  // The findings of the rules; false when one is an error. The sections a build does not
  // read (`read` false) are checked too, their errors told as warnings, for the build
  // passes over them.
  bool AddRules(std::vector<Finding> findings, bool read = true);

  void CheckLayout();
  void CheckSectionLine(const ProfileEntry& entry);
  void CheckKeyLine(const ProfileEntry& entry);
  void CheckUnknownKey(const std::string& section, const std::string& key);
  void CheckMissingSections();
  void ReportMissingSection(const std::string& section, const std::string& why);
  void CheckPalette();
  void CheckSamples();
  bool SampleLoads(const std::string& path, ImageLoadError& why) const;
  void CheckCube(const CubeModel& cube, bool read);
  void CheckPanorama(const CubeModel& cube, bool read);
  void CheckFaces(const CubeModel& cube, bool read);

  // Which known section `name` is ("" when none), and whether a build reads it.
  std::string KnownSection(const std::string& name) const;
  std::vector<std::string> KnownKeys(const std::string& section) const;
  std::string SectionList() const;

  const Profile& ini_;
  IniModel model_;
  std::string folder_;
  CheckDepth depth_;
  std::vector<Finding> findings_;
  // Set by Run from the model, never below 0.
  long cubes_ = 0;
  int fileSets_ = 0;
  // Sections present (their first line), by lower-case name.
  std::map<std::string, int> sections_;
  // Sections that are not read, by line, in file order: candidates for a missing one.
  std::vector<std::pair<std::string, int>> unknownSections_;
  // The section of the key lines being read, and whether its keys are checked.
  std::string current_;
  // False for repeated, unread or unknown sections, so their key lines add no findings of their
  // own.
  bool checkKeys_ = false;
  std::map<std::string, int> keysOfCurrent_;
};

std::vector<Finding> Checker::Run() {
  // A negative count is treated as 0, so no cube section or file set is expected.
  cubes_ = std::max<std::int32_t>(model_.totalCubes.value, 0);
  fileSets_ = std::max<std::int32_t>(model_.palette.fileSetCount.value, 0);
  // CheckLayout must come first: it fills sections_ and unknownSections_, which
  // CheckMissingSections and its look-alike search read.
  CheckLayout();
  CheckMissingSections();
  AddRules(GeneralFindings(model_));
  CheckPalette();
  for (const CubeModel& cube : model_.cubes) {
    // A cube after the first missing one is not checked as read, and its findings are not reported
    // at all here.
    if (!cube.present) break;  // the build ends at the first missing
    CheckCube(cube, true);
  }
  for (const CubeModel& cube : model_.cubeSectionsInFile) {
    // Cube sections numbered past the count are checked with read false, so their errors become
    // warnings.
    if (cube.index >= cubes_) CheckCube(cube, false);
  }
  // The findings are moved out, so a Checker serves one Run, as CheckIni uses it.
  return std::move(findings_);
}

bool Checker::AddRules(std::vector<Finding> findings, bool read) {
  bool passed = true;
  for (Finding& finding : findings) {
    // Missing sections are told by CheckMissingSections, with a look-alike when there is one.
    if (finding.kind == FindingKind::kPaletteMissing ||
        finding.kind == FindingKind::kCubeSectionMissing) {
      // Skipped here but still counted as failed, so callers such as CheckPalette stop going
      // deeper.
      passed = false;
      continue;
    }
    if (finding.severity == FindingSeverity::kError) {
      passed = false;
      if (!read) {
        finding.severity = FindingSeverity::kWarning;
        // A demoted error keeps its text and gains a note that the build skips this section at the
        // current cube count.
        finding.message += " (the build does not read [" + finding.section + "] while " +
                           keys::kTotalCubes + " is " + std::to_string(cubes_) + ")";
      }
    }
    findings_.push_back(std::move(finding));
  }
  return passed;
}

std::string Checker::KnownSection(const std::string& name) const {
  if (EqualsIgnoreCase(name, keys::kGeneral)) return keys::kGeneral;
  if (EqualsIgnoreCase(name, keys::kPalette)) return keys::kPalette;
  const long n = NumberAfter(name, keys::kCubePrefix);
  // Only cube sections 1 to cubes_ are known. The canonical spelling is returned because KnownKeys
  // compares section names with == rather than ignoring case.
  return n >= 1 && n <= cubes_ ? Numbered(keys::kCubePrefix, n) : std::string();
}

std::vector<std::string> Checker::KnownKeys(const std::string& section) const {
  if (section == keys::kGeneral) return {keys::kTotalCubes};
  if (section == keys::kPalette) {
    std::vector<std::string> known = {keys::kNumberOfColors, keys::kTotalFileSets};
    // File set keys are offered from 1 to fileSets_, clamped to 1..99: a count of 0 still offers
    // the first key, and a huge count does not flood the list.
    for (int i = 1; i <= std::clamp(fileSets_, 1, 99); ++i)
      known.push_back(Numbered(keys::kFileSetPrefix, i));
    return known;
  }
  // Any other section is a cube section: its plain keys, its camera keys and one resolution key
  // per face.
  std::vector<std::string> known(keys::CubePlainKeys().begin(), keys::CubePlainKeys().end());
  for (const keys::CameraKey& camera : keys::kCameraKeys)
    known.push_back(camera.name);
  for (int face = 1; face <= kFacesPerCube; ++face)
    known.push_back(keys::FaceResolutionKey(face));
  return known;
}

std::string Checker::SectionList() const {
  std::string list = std::string(keys::kGeneral) + ", " + keys::kPalette;
  // With one cube the list ends in the first cube section; with more it names the first and the
  // last of the range.
  if (cubes_ == 1) list += " and " + Numbered(keys::kCubePrefix, 1);
  if (cubes_ > 1)
    list += " and " + Numbered(keys::kCubePrefix, 1) + " to " + Numbered(keys::kCubePrefix, cubes_);
  return list;
}

void Checker::CheckLayout() {
  for (const ProfileEntry& entry : ini_.Entries()) {
    // A profile entry with an empty key is a section line.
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
  // Keyed by lower-case name, so sections differing only in case count as repeats; emplace keeps
  // the first line.
  const auto [first, added] = sections_.emplace(Lower(entry.section), entry.line);
  if (!added) {
    Warn(FindingKind::kSectionRepeated, entry.section, "",
         "the section is written again at line " + std::to_string(entry.line) +
             ", whose keys are not read: only the first, at line " + std::to_string(first->second) +
             ", is; merge the two");
    // checkKeys_ stays false, so the repeated section's keys are not checked again.
    return;
  }
  const std::string known = KnownSection(entry.section);
  if (!known.empty()) {
    // current_ holds the canonical name so that KnownKeys and the messages use it.
    current_ = known;
    checkKeys_ = true;
    return;
  }
  // A numbered cube section past the count gets its own warning and is not offered as a look-alike
  // for a missing section.
  if (NumberAfter(entry.section, keys::kCubePrefix) > 0) {
    Warn(FindingKind::kSectionNotRead, entry.section, "",
         "the section is not read: " + std::string(keys::kTotalCubes) + " in [" + keys::kGeneral +
             "] is " + std::to_string(cubes_) + "; raise it or remove the section");
    return;
  }
  // Kept so that ReportMissingSection can offer it as a renamed section, or so that
  // CheckMissingSections can later warn about it.
  unknownSections_.emplace_back(entry.section, entry.line);
}

void Checker::CheckKeyLine(const ProfileEntry& entry) {
  if (entry.section.empty()) {
    Warn(FindingKind::kLineBeforeSection, "", entry.key,
         "line " + std::to_string(entry.line) +
             " comes before the first section and is not read; put it under its section");
    return;
  }
  if (!checkKeys_) return;  // the section itself is reported
  // Keys are compared case-insensitively within the current section only; the map is cleared at
  // each section line.
  const auto [first, added] = keysOfCurrent_.emplace(Lower(entry.key), entry.line);
  if (!added) {
    Warn(FindingKind::kKeyRepeated, current_, entry.key,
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
    // Key names are matched ignoring case.
    if (EqualsIgnoreCase(name, key)) return;
  }
  if (section == keys::kPalette) {
    const long n = NumberAfter(key, keys::kFileSetPrefix);
    // A file set numbered past the count gets a specific hint. File sets within the count but
    // above 99 are not in the known list and are accepted at the next line.
    if (n > fileSets_) {
      Warn(FindingKind::kFileSetNotRead, section, key,
           "not read: " + std::string(keys::kTotalFileSets) + " is " + std::to_string(fileSets_) +
               "; raise it to " + std::to_string(n) + " to use this file set");
      return;
    }
    if (n > 0) return;
  }
  // A near miss gets a suggestion; otherwise the warning lists every key the section may hold.
  const std::string nearest = Nearest(key, known);
  if (!nearest.empty()) {
    Warn(FindingKind::kUnknownKey, section, key,
         "did you mean " + nearest + "? The build reads no key " + key);
    return;
  }
  std::string list;
  for (const std::string& name : known)
    list += (list.empty() ? "" : ", ") + name;
  Warn(FindingKind::kUnknownKey, section, key,
       "unknown key, which the build does not read; the keys of [" + section + "] are " + list);
}

void Checker::ReportMissingSection(const std::string& section, const std::string& why) {
  std::string message = "section [" + section + "] is missing: " + why;
  for (auto it = unknownSections_.begin(); it != unknownSections_.end(); ++it) {
    // Only the first unknown section within two edits is offered. It is then erased so it is
    // neither offered again nor warned about as unknown.
    if (NameDistance(it->first, section) <= 2) {
      message += "; [" + it->first + "] at line " + std::to_string(it->second) +
                 " looks like it: rename it [" + section + "]";
      unknownSections_.erase(it);
      break;
    }
  }
  Error(section == keys::kPalette ? FindingKind::kPaletteMissing : FindingKind::kCubeSectionMissing,
        section, "", message);
}

void Checker::CheckMissingSections() {
  // sections_ holds lower-case names, so the lookup lowers the palette name too.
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
    // Finds the highest cube number present within the count; sections numbered past the count are
    // ignored.
    if (n <= cubes_) lastPresent = std::max(lastPresent, n);
  }
  // Only up to three numbers past the last present section are looked at; every number beyond them
  // is counted as missing. Example: with 100 cubes and the last present section being 5, looked is
  // 8 and missing starts at 92. If 2, 6, 7 and 8 are absent, 2, 6 and 7 are named, and 8 raises
  // missing to 93 and firstUnnamed to 8.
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
    // This one error stands for every unnamed missing section, starting at the lowest of them.
    Error(FindingKind::kCubeSectionMissing, "", "",
          std::to_string(missing) + " more cube sections from [" +
              Numbered(keys::kCubePrefix, firstUnnamed) + "] on are missing: " + keys::kTotalCubes +
              " in [" + keys::kGeneral + "] is " + std::to_string(cubes_));
  }
  // Whatever unknown sections are left after the look-alike search are warned about here. Each
  // gets the nearest of the general and palette sections and cube sections 1 to min(count, 99).
  for (const auto& [name, line] : unknownSections_) {
    std::vector<std::string> known = {keys::kGeneral, keys::kPalette};
    for (long i = 1; i <= std::min<long>(cubes_, 99); ++i)
      known.push_back(Numbered(keys::kCubePrefix, i));
    const std::string nearest = Nearest(name, known);
    Warn(FindingKind::kUnknownSection, name, "",
         nearest.empty()
             ? "unknown section, which the build does not read; it reads " + SectionList()
             : "did you mean [" + nearest + "]? The build reads no section [" + name + "]");
  }
}

void Checker::CheckPalette() {
  // A missing palette section was already reported as an error by CheckMissingSections.
  if (!model_.palette.present) return;  // told as a missing section
  // Samples are only looked for when every palette rule passes.
  if (AddRules(PaletteFindings(model_))) CheckSamples();
}

void Checker::CheckSamples() {
  const std::string palette = keys::kPalette;
  int readable = 0;
  for (std::size_t i = 0; i < model_.palette.fileSets.size(); ++i) {
    // File set keys are numbered from 1 by position in the model.
    const std::string key = keys::FileSetKey(static_cast<long>(i + 1));
    const std::string& pattern = model_.palette.fileSets[i].text;
    const std::size_t cut = LastSeparator(pattern);
    // The pattern's folder part, separator included, is joined back onto each found name before it
    // is resolved against the INI's folder.
    const std::string directory = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    int files = 0;
    for (const FoundEntry& entry : FindMatchingEntries(pattern, folder_)) {
      // Matching directories are skipped and do not count as files.
      if (entry.isDirectory) continue;
      ++files;
      const std::string path = ResolvePathIn(folder_, directory + entry.name);
      ImageLoadError why;
      if (!SampleLoads(path, why)) {
        WarnAsTheBuildWill(FindingKind::kSampleSkipped, palette, key,
                           "sample skipped: " + ImageLoadMessage(path.c_str(), why));
        continue;
      }
      ++readable;
    }
    if (files == 0) {
      WarnAsTheBuildWill(
          FindingKind::kFileSetMatchesNothing, palette, key,
          pattern + " matches no file in " + (folder_.empty() ? "." : folder_) +
              "; name image files (TGA, PNG, JPEG, TIFF) relative to the INI file's folder");
    }
  }
  // The no-sample finding is added only when no file set yields a single loadable sample.
  if (readable != 0) return;
  if (std::optional<Finding> finding = NoSampleFinding(model_)) AddRules({std::move(*finding)});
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
    // A recognised signature is taken as loadable without probing the header.
    if (DetectImageFormat(std::span<const std::uint8_t>(head, got)) != ImageFormat::kUnknown)
      return true;
    // A file of no known format is refused at its first bytes: the probe below costs
    // nothing more and gives the reason in its usual words.
  }
  // The header alone, as the build reads it first: a check costs no decode.
  return ProbeImageFile(path.c_str(), nullptr, &why);
}

// A full check reads the headers of the faces or the panorama, as the build does before
// it decodes any, and judges them by the build's rules.
void Checker::CheckCube(const CubeModel& cube, bool read) {
  // Files are only read at full depth and only when every rule for the cube passes.
  if (!AddRules(CubeFindings(model_, cube), read) || depth_ != CheckDepth::kFull) return;
  if (cube.UsesPanorama()) {
    CheckPanorama(cube, read);
  } else {
    CheckFaces(cube, read);
  }
}

void Checker::CheckPanorama(const CubeModel& cube, bool read) {
  const std::string resolved = ResolvePathIn(folder_, cube.panorama.text);
  ImageInfo info;
  ImageLoadError why;
  if (!ProbeImageFile(resolved.c_str(), &info, &why)) {
    // An unreadable panorama is an error only for a cube the build reads.
    Add(read ? FindingSeverity::kError : FindingSeverity::kWarning,
        FindingKind::kPanoramaUnreadable, cube.section, keys::kPanorama,
        ImageLoadMessage(resolved.c_str(), why));
    return;
  }
  if (std::optional<Finding> finding =
          PanoramaFinding(model_, cube, {info.width, info.height, info.bitsPerPixel}, resolved)) {
    AddRules({std::move(*finding)}, read);
  }
}

void Checker::CheckFaces(const CubeModel& cube, bool read) {
  const std::string& basename = cube.basename.text;
  const FindingSeverity severity = read ? FindingSeverity::kError : FindingSeverity::kWarning;
  FaceHeader shapes[kFacesPerCube];
  bool loaded = true;
  for (int i = 0; i < kFacesPerCube; ++i) {
    std::string path = basename;
    // The last * of the pattern is replaced by the face digit, 1 to 6.
    path[basename.rfind('*')] = static_cast<char>('1' + i);
    const std::string resolved = ResolvePathIn(folder_, path);
    const std::string face = "face " + std::to_string(i + 1) + " (" + path + ")";
    struct stat status {};
    // stat is tried first so that a face that does not exist is told apart from one that cannot be
    // read.
    if (::stat(resolved.c_str(), &status) != 0) {
      Add(severity, FindingKind::kFaceMissing, cube.section, keys::kBasenameTga,
          face + " is missing: the six faces are the pattern with * replaced by 1 to 6");
      loaded = false;
      continue;
    }
    ImageInfo info;
    ImageLoadError why;
    if (!ProbeImageOrTgaFile(resolved.c_str(), &info, &why)) {
      Add(severity, FindingKind::kFaceUnreadable, cube.section, keys::kBasenameTga,
          face + ": " + ImageLoadMessage(resolved.c_str(), why));
      loaded = false;
      continue;
    }
    shapes[i] = {info.width, info.height, info.bitsPerPixel};
    // A square face is judged at LoadedFaceSide of its width; a non-square face keeps its probed
    // size for FaceShapeFinding.
    if (info.width == info.height) shapes[i].width = shapes[i].height = LoadedFaceSide(info.width);
  }
  // Every face is probed and reported before any shape rule runs, and one bad face stops the shape
  // checks.
  if (!loaded) return;
  std::optional<Finding> finding = FaceShapeFinding(model_, cube, shapes);
  // Tile resolutions are judged only when the shapes pass, against face 1's side.
  if (!finding) finding = TileResolutionFinding(model_, cube, shapes[0].width);
  if (finding) AddRules({std::move(*finding)}, read);
}

}  // namespace

std::vector<Finding> CheckIni(const Profile& ini, const std::string& folder, CheckDepth depth) {
  return Checker(ini, folder, depth).Run();
}

std::vector<Finding> CheckIni(const std::string& iniPath, CheckDepth depth) {
  Profile ini;
  if (!ini.Load(iniPath)) {
    // When the loader gives no reason, a generic one pointing at the path is used.
    const std::string why =
        ini.LoadProblem().empty() ? "it cannot be opened; check the path" : ini.LoadProblem();
    return {{FindingSeverity::kError, iniPath, "", "", "cannot read the INI file: " + why, false,
             FindingKind::kIniUnreadable}};
  }
  const std::string absolute = MakeAbsolute(iniPath);
  const std::size_t cut = LastSeparator(absolute);
  // When the only separator is the first character, the file lies in the root and its folder is
  // "/".
  return CheckIni(ini, cut == 0 ? std::string("/") : FolderOf(absolute), depth);
}

void ShowIniWarnings(const std::string& iniPath, StatusSink& status) {
  std::vector<Finding> shown;
  for (Finding& finding : CheckIni(iniPath, CheckDepth::kQuick)) {
    // Only warnings the build will not print itself are shown before it runs, and errors are left
    // to the build.
    if (finding.severity == FindingSeverity::kWarning && !finding.buildReportsIt)
      shown.push_back(std::move(finding));
  }
  for (const std::string& line : FindingLines(shown, false))
    status.ShowWarning(line);
}

std::vector<std::string> FindingLines(const std::vector<Finding>& findings, bool withSeverity) {
  const auto group = [](const Finding& finding) {
    // Lines are capped per pair of kind and severity, so warnings and errors of one kind are
    // counted apart.
    return std::make_pair(finding.kind, finding.severity);
  };
  std::map<std::pair<FindingKind, FindingSeverity>, std::size_t> total;
  for (const Finding& finding : findings)
    ++total[group(finding)];
  std::map<std::pair<FindingKind, FindingSeverity>, std::size_t> shown;
  std::vector<std::string> lines;
  for (const Finding& finding : findings) {
    const auto kind = group(finding);
    const std::size_t count = ++shown[kind];
    if (count > kShownOfAKind) continue;
    const char* word = finding.severity == FindingSeverity::kError ? "error" : "warning";
    const std::string prefix = withSeverity ? std::string(word) + ": " : std::string();
    lines.push_back(prefix + FindingText(finding));
    // With kShownOfAKind findings shown and 5 more of the same group, the last shown line is
    // followed by "... and 5 more such warnings" (or errors).
    if (count == kShownOfAKind && total[kind] > kShownOfAKind) {
      lines.push_back(prefix + "... and " + std::to_string(total[kind] - kShownOfAKind) +
                      " more such " + word + "s");
    }
  }
  return lines;
}

void ShowIniAdvice(const std::string& iniPath, StatusSink& status) {
  for (const Finding& finding : CheckIni(iniPath, CheckDepth::kFull)) {
    // After a failed build, the full check's errors, which include header problems, are shown as
    // hints.
    if (finding.severity == FindingSeverity::kError) status.ShowWarning(FindingText(finding));
  }
}

bool CheckAndBuild(const std::string& iniPath, StatusSink& status, int workers,
                   SharedLog* sharedLog) {
  // Warnings go out first so they appear before the build's own messages.
  ShowIniWarnings(iniPath, status);
  const bool built = BuildDriver(iniPath, &status, DefaultBuildSteps(), workers, sharedLog);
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
    // In strict mode any finding fails, warnings included; otherwise only an error does.
    return strict || finding.severity == FindingSeverity::kError;
  });
}

}  // namespace panomix
