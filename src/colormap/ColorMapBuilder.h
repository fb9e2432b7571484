#pragma once

#include <cstddef>
#include <string>

#include "pixel/Dither.h"

namespace panomix {

class ColorMap;
class MessageBuffer;
class Profile;
class ProgressReporter;
class WorkerPool;

// Builds the cube file's colour map from the sample images that an INI section names.
class ColorMapBuilder {
 public:
  // `ditherRows` is where the sample counters' dither rows come from (null: std::malloc).
  explicit ColorMapBuilder(DitherRowAllocator ditherRows = nullptr) : ditherRows_(ditherRows) {}

  // The new map (one reference, owned by the caller), or null with the reason in `message`.
  // `ini` is the cube specifier, `folder` the folder its relative paths start from (empty:
  // the current directory); each sample image counted is reported to `progress`. The
  // samples are counted on `pool`'s workers (null: on the calling thread alone). A file
  // set that matches no file, and each sample that does not load, is reported as a
  // warning. `samplesCounted`, when given, receives how many samples were counted.
  ColorMap* Build(const Profile& ini, const std::string& folder, const char* section,
                  MessageBuffer& message, ProgressReporter& progress, WorkerPool* pool = nullptr,
                  std::size_t* samplesCounted = nullptr);

 private:
  DitherRowAllocator ditherRows_;
};

// The file sets of `section` as its keys name them: "FileSet_1 (faces\*.tga), ...".
std::string DescribeFileSets(const Profile& ini, const char* section);

}  // namespace panomix
