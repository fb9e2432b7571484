#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pixel/Dither.h"

namespace panomix {

class ColorMap;
class MessageBuffer;
class ProgressReporter;
class WorkerPool;

// What a colour map is made from: its number of colours and the patterns of its sample
// images, file set 1 first. The cube specifier's rules have checked them.
struct PaletteSamples {
  std::string section;  // names the palette in warnings
  int colors = 256;
  std::vector<std::string> fileSets;
};

// Builds the cube file's colour map from the sample images that its file sets name.
class ColorMapBuilder {
 public:
  // `ditherRows` is where the sample counters' dither rows come from (null: std::malloc).
  explicit ColorMapBuilder(DitherRowAllocator ditherRows = nullptr) : ditherRows_(ditherRows) {}

  // The new map (one reference, owned by the caller), or null with the reason in `message`.
  // `folder` is the folder the patterns start from (empty: the current directory); each
  // sample image counted is reported to `progress`. The samples are counted on `pool`'s
  // workers (null: on the calling thread alone). A file set that matches no file, and each
  // sample that does not load, is reported as a warning. `samplesCounted`, when given,
  // receives how many samples were counted.
  ColorMap* Build(const PaletteSamples& palette, const std::string& folder, MessageBuffer& message,
                  ProgressReporter& progress, WorkerPool* pool = nullptr,
                  std::size_t* samplesCounted = nullptr);

 private:
  DitherRowAllocator ditherRows_;
};

}  // namespace panomix
