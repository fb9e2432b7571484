#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pixel/Dither.h"

namespace panomix {

class ColorHistogram;
class MessageBuffer;
class ProgressReporter;
class WorkerPool;
struct ImageLoadError;

// Counts the colours of the sample images into `histogram`: each image that loads is
// reported to `progress` as "Adding To ColorMap %s...", in the order of `paths`; 24-bit and 32-bit
// images are first brought to 5-bit levels by the dither; each image that does not load
// is skipped with a warning to `progress` that names it and why. The images are spread over the
// workers of `pool` (null: the calling thread alone), each counting its share apart: the counts are
// a sum, so the result is the same in any order. False, with the reason in `message`, when the work
// cannot go on for lack of memory. Relative paths start from `folder` (empty: the current
// directory). A path named more than once is decoded once and counted as often as it is
// named, and reported each time. `counted`, when given, receives how many images were
// counted. Each worker's
// dither rows come from `rowAllocator` (null: std::malloc).
bool CountSampleImages(const std::vector<std::string>& paths, const std::string& folder,
                       ColorHistogram& histogram, MessageBuffer& message,
                       ProgressReporter& progress, WorkerPool* pool = nullptr,
                       std::size_t* counted = nullptr, DitherRowAllocator rowAllocator = nullptr);

// Why a sample could not be used, from the loader's refusal: the system's reason when the
// file could not be opened, else the decoder's.
std::string WhySampleIsSkipped(const ImageLoadError& why);

}  // namespace panomix
