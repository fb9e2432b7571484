#pragma once

#include <string>

namespace panomix {

class ColorMap;
class MessageBuffer;
class Profile;
class ProgressReporter;
class WorkerPool;

// Builds the cube file's colour map from the sample images that an INI section names.
class ColorMapBuilder {
 public:
  // The new map (one reference, owned by the caller), or null with the reason in `message`.
  // `ini` is the cube specifier, `folder` the folder its relative paths start from (empty:
  // the current directory); each sample image counted is reported to `progress`. The
  // samples are counted on `pool`'s workers (null: on the calling thread alone).
  ColorMap* Build(const Profile& ini, const std::string& folder, const char* section,
                  MessageBuffer& message, ProgressReporter& progress, WorkerPool* pool = nullptr);
};

}  // namespace panomix
