/*
 * Makes a colour map from sample images. Each file-set pattern is expanded into file paths, and a
 * pattern that matches nothing is reported as a warning. All paths are counted into one colour
 * histogram, and the histogram then picks the requested number of colours. The histogram is held
 * by a Ref, so it is released on every return. The map itself is handed back to the caller, and on
 * each null result except a failed count, `message` holds the reason.
 */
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
#include "platform/FileSystem.h"

namespace panomix {
namespace {

// The folder part of a file-set text, separator included ("" when it has none): the
// matched names are joined to it as the text wrote it.
std::string DirectoryPartOf(const std::string& text) {
  // Example: "maps/a*.tif" gives "maps/", and "a*.tif" gives "".
  const std::size_t cut = LastSeparator(text);
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

}  // namespace

ColorMap* ColorMapBuilder::Build(const PaletteSamples& palette, const std::string& folder,
                                 MessageBuffer& message, ProgressReporter& progress,
                                 WorkerPool* pool, std::size_t* samplesCounted) {
  const char* section = palette.section.c_str();
  Ref<ColorHistogram> histogram(new ColorHistogram);
  // Both the histogram object and its map member must exist before any counting starts.
  if (histogram == nullptr || histogram->map == nullptr) {
    message.Format("cannot allocate the colour histogram for section %s", section);
    return nullptr;
  }

  // The matches of every file set, in order, joined to the set's folder as written.
  std::vector<std::string> samples;
  for (std::size_t i = 0; i < palette.fileSets.size(); ++i) {
    const std::string& pattern = palette.fileSets[i];
    const std::string directory = DirectoryPartOf(pattern);
    const std::size_t before = samples.size();
    for (const FoundEntry& entry : FindMatchingEntries(pattern, folder)) {
      // Directories that match the pattern are not counted as samples.
      if (!entry.isDirectory) samples.push_back(directory + entry.name);
    }
    // An empty file set only warns. The build goes on with the other sets.
    if (samples.size() == before) {
      // File-set keys are numbered from 1, so the set at index 0 is named by key 1.
      message.Format("%s (%s) in section %s matches no file; check its folder and pattern",
                     ini_keys::FileSetKey(static_cast<long>(i + 1)).c_str(), pattern.c_str(),
                     section);
      progress.ReportWarning(message.c_str());
    }
  }
  if (!CountSampleImages(samples, folder, *histogram, message, progress, pool, samplesCounted,
                         ditherRows_)) {
    // No message of its own is written here.
    return nullptr;
  }

  const int colors = palette.colors;
  message.Format("Finding %d colors...", colors);
  progress.ReportProgress(message.c_str());
  ColorMap* map =
      histogram->MakeColorMap(colors, colors == kReservedMapColors ? kReservedMapFirst : 0, false);
  if (map == nullptr) message.Format("cannot make the colour map of section %s", section);
  return map;
}

}  // namespace panomix
