#include "colormap/ColorMapBuilder.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "colormap/ColorHistogram.h"
#include "colormap/SampleCounting.h"
#include "foundation/IniKeys.h"
#include "foundation/MessageBuffer.h"
#include "foundation/ProgressReporter.h"
#include "foundation/Ref.h"
#include "foundation/Text.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace panomix {
namespace {

constexpr int kDefaultColors = 256;

std::string FileSetKey(int index) {
  return ini_keys::kFileSetPrefix + std::to_string(index);
}

bool IsNone(const std::string& text) {
  return EqualsIgnoreCase(text, "NONE");
}

// The folder part of a file-set text, separator included ("" when it has none): the
// matched names are joined to it as the text wrote it.
std::string DirectoryPartOf(const std::string& text) {
  const std::size_t cut = LastSeparator(text);
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

}  // namespace

std::string DescribeFileSets(const Profile& ini, const char* section) {
  std::string text;
  const std::int32_t sets = ini.GetInt(section, "TotalFileSets", 0);
  for (int i = 1; i <= sets; ++i) {
    if (!text.empty()) text += ", ";
    const std::string key = FileSetKey(i);
    text += key + " (" + ini.GetString(section, key, "none") + ")";
  }
  return text;
}

ColorMap* ColorMapBuilder::Build(const Profile& ini, const std::string& folder, const char* section,
                                 MessageBuffer& message, ProgressReporter& progress,
                                 WorkerPool* pool, std::size_t* samplesCounted) {
  const std::string& iniPath = ini.Path();
  if (!ini.Loaded()) {
    message.Format("cannot open %s", iniPath.c_str());
    return nullptr;
  }
  const std::int32_t colors = ini.GetInt(section, ini_keys::kNumberOfColors, kDefaultColors);
  if (colors > kPaletteSize) {
    message.Format("invalid %s (%d) in section %s in file %s: at most %d colours",
                   ini_keys::kNumberOfColors, colors, section, iniPath.c_str(), kPaletteSize);
    return nullptr;
  }
  const std::int32_t sets = ini.GetInt(section, ini_keys::kTotalFileSets, 0);
  if (sets == 0) {
    message.Format("no %s in section %s in file %s", ini_keys::kTotalFileSets, section,
                   iniPath.c_str());
    return nullptr;
  }
  // Every file set is checked before any image is read.
  for (int i = 1; i <= sets; ++i) {
    const std::string key = FileSetKey(i);
    if (IsNone(ini.GetString(section, key, "none"))) {
      message.Format("cannot find %s in section %s in file %s", key.c_str(), section,
                     iniPath.c_str());
      return nullptr;
    }
  }

  Ref<ColorHistogram> histogram(new ColorHistogram);
  if (histogram == nullptr || histogram->map == nullptr) {
    message.Format("cannot allocate the colour histogram for section %s", section);
    return nullptr;
  }

  // The matches of every file set, in order, joined to the set's folder as written.
  std::vector<std::string> samples;
  for (int i = 1; i <= sets; ++i) {
    const std::string pattern = ini.GetString(section, FileSetKey(i), "none");
    const std::string directory = DirectoryPartOf(pattern);
    const std::size_t before = samples.size();
    for (const FoundEntry& entry : FindMatchingEntries(pattern, folder)) {
      if (!entry.isDirectory) samples.push_back(directory + entry.name);
    }
    if (samples.size() == before) {
      message.Format("%s (%s) in section %s matches no file; check its folder and pattern",
                     FileSetKey(i).c_str(), pattern.c_str(), section);
      progress.ReportWarning(message.c_str());
    }
  }
  if (!CountSampleImages(samples, folder, *histogram, message, progress, pool, samplesCounted,
                         ditherRows_)) {
    return nullptr;
  }

  message.Format("Finding %d colors...", colors);
  progress.ReportProgress(message.c_str());
  ColorMap* map =
      histogram->MakeColorMap(colors, colors == kReservedMapColors ? kReservedMapFirst : 0, false);
  if (map == nullptr) message.Format("cannot make the colour map of section %s", section);
  return map;
}

}  // namespace panomix
