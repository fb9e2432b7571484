#include "colormap/SampleCounting.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "colormap/ColorHistogram.h"
#include "foundation/MessageBuffer.h"
#include "foundation/ProgressReporter.h"
#include "foundation/Ref.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "pixel/Dither.h"
#include "platform/FileSystem.h"
#include "platform/WorkerPool.h"

namespace panomix {
namespace {

enum class Outcome : int { kPending, kSkipped, kAdded, kNoMemory, kNoMemoryToLoad };

// A sample left out for want of memory would silently take its colours from the palette;
// only what is wrong with the file itself lets the build go on without it.
bool LackedMemory(const ImageLoadError& why) {
  return why.kind == ImageLoadErrorKind::kOutOfMemory || why.systemError == ENOMEM;
}

bool EndsTheBuild(Outcome outcome) {
  return outcome == Outcome::kNoMemory || outcome == Outcome::kNoMemoryToLoad;
}

// One thread's share: its own image record, dither rows and counts.
class SampleCounter {
 public:
  SampleCounter(ColorHistogram& counts, const std::string& folder, DitherRowAllocator rows)
      : counts_(counts), folder_(folder), rows_(rows) {}
  SampleCounter(const SampleCounter&) = delete;
  SampleCounter& operator=(const SampleCounter&) = delete;
  ~SampleCounter() { TgaFree(image_); }

  // Counts the image at `path` as if it were named `times` times; on kSkipped and
  // kNoMemoryToLoad, `why` says what the loader refused.
  Outcome Add(const std::string& path, int times, ImageLoadError& why) {
    if (times == 1) return AddInto(counts_, path, why);
    // Counts are whole numbers, so counting once and adding the counts `times` times gives
    // exactly the histogram of `times` decodes.
    if (repeated_ == nullptr) {
      repeated_.reset(new ColorHistogram);
      if (repeated_ == nullptr || repeated_->map == nullptr) {
        repeated_.reset();
        return Outcome::kNoMemory;
      }
    } else {
      repeated_->Clear();
    }
    const Outcome outcome = AddInto(*repeated_, path, why);
    if (outcome == Outcome::kAdded) counts_.AddCounts(*repeated_, times);
    return outcome;
  }

 private:
  Outcome AddInto(ColorHistogram& counts, const std::string& path, ImageLoadError& why) {
    TgaImage* loaded = LoadImageOrTgaFile(ResolvePathIn(folder_, path).c_str(), image_, &why);
    if (loaded == nullptr) return LackedMemory(why) ? Outcome::kNoMemoryToLoad : Outcome::kSkipped;
    image_ = loaded;
    const std::int64_t pixels = std::int64_t{loaded->width} * loaded->height;
    if (loaded->bitsPerPixel == 16) {
      counts.AddPixels555(reinterpret_cast<const std::uint16_t*>(loaded->pixels), pixels);
      return Outcome::kAdded;
    }
    DitherTargets inPlace;
    inPlace.rgb888 = loaded->pixels;
    inPlace.stride = loaded->width;
    const ConstPixelView source{loaded->pixels, loaded->width, loaded->height, loaded->width,
                                kLayout888};
    if (!DitherPixels(rows_, inPlace, source, nullptr)) {
      return Outcome::kNoMemory;
    }
    counts.AddPixels888(loaded->pixels, pixels);
    return Outcome::kAdded;
  }

  ColorHistogram& counts_;
  Ref<ColorHistogram> repeated_;  // an image named more than once, counted once
  const std::string& folder_;
  TgaImage* image_ = nullptr;
  DitherRows rows_;
};

// The images to decode: each path once, however many file sets name it, with how often it
// is named; and for each path as named, which image it is.
struct DistinctSamples {
  std::vector<std::string> paths;
  std::vector<int> times;
  std::vector<std::size_t> imageOf;
};

DistinctSamples FindDistinctSamples(const std::vector<std::string>& named) {
  DistinctSamples distinct;
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(named.size());
  distinct.imageOf.reserve(named.size());
  for (const std::string& path : named) {
    const auto [at, added] = seen.try_emplace(path, distinct.paths.size());
    if (added) {
      distinct.paths.push_back(path);
      distinct.times.push_back(0);
    }
    ++distinct.times[at->second];
    distinct.imageOf.push_back(at->second);
  }
  return distinct;
}

// The shared list of images; each thread takes the next one not yet taken.
class SampleQueue {
 public:
  SampleQueue(const std::vector<std::string>& paths, const std::vector<int>& times)
      : paths_(paths),
        times_(times),
        outcomes_(std::make_unique<std::atomic<Outcome>[]>(paths.size())),
        refusals_(paths.size()) {
    for (std::size_t i = 0; i < paths.size(); ++i)
      outcomes_[i] = Outcome::kPending;
  }

  // Counts images until none is left or one cannot be counted; returns after each image
  // when `oneAtATime`, so that the caller can report between images.
  void Work(SampleCounter& counter, bool oneAtATime) {
    while (!stop_) {
      const std::size_t i = next_.fetch_add(1);
      if (i >= paths_.size()) return;
      // Written before the outcome is published, read only after it is seen.
      const Outcome outcome = counter.Add(paths_[i], times_[i], refusals_[i]);
      outcomes_[i].store(outcome, std::memory_order_release);
      if (EndsTheBuild(outcome)) stop_ = true;
      if (oneAtATime) return;
    }
  }

  bool Exhausted() const { return stop_ || next_.load() >= paths_.size(); }
  Outcome At(std::size_t i) const { return outcomes_[i].load(std::memory_order_acquire); }
  // Why image `i` was not counted; valid once At(i) says kSkipped or kNoMemoryToLoad.
  const ImageLoadError& Refusal(std::size_t i) const { return refusals_[i]; }

 private:
  const std::vector<std::string>& paths_;
  const std::vector<int>& times_;
  std::unique_ptr<std::atomic<Outcome>[]> outcomes_;
  std::vector<ImageLoadError> refusals_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

std::string WhySampleIsSkipped(const ImageLoadError& why) {
  if (why.systemError != 0) return std::strerror(why.systemError);
  if (why.kind == ImageLoadErrorKind::kNotRegularFile) return "not a regular file";
  if (why.reason.empty()) return "not a picture that can be read, or a damaged one";
  // Files no other decoder knows are read as TGA: its reason alone would call a text file
  // a TGA whose header is cut short.
  if (why.tgaRefusal != TgaRefusal::kNone)
    return "not a PNG, JPEG or TIFF image, and as a TGA image: " + why.reason;
  return why.reason;
}

namespace {

// Reports come from worker 0 only, in the order of the paths, one for each time a path is
// named.
class SampleReports {
 public:
  SampleReports(const std::vector<std::string>& paths, const DistinctSamples& distinct,
                const SampleQueue& queue, MessageBuffer& message, ProgressReporter& progress)
      : paths_(paths), distinct_(distinct), queue_(queue), message_(message), progress_(progress) {}

  // Reports every path whose image is done, up to the first still pending. Once every
  // worker is done, only images nobody took after a failure are pending.
  void ReportDone() {
    while (reported_ < paths_.size() && !outOfMemory_) {
      const std::size_t image = distinct_.imageOf[reported_];
      const Outcome outcome = queue_.At(image);
      if (outcome == Outcome::kPending) return;
      Report(outcome, image);
    }
  }
  bool OutOfMemory() const { return outOfMemory_; }
  std::size_t Added() const { return added_; }

 private:
  void Report(Outcome outcome, std::size_t image) {
    const char* path = paths_[reported_].c_str();
    if (outcome == Outcome::kNoMemory) {
      message_.Format("cannot reduce %s to 5-bit levels: out of memory", path);
      outOfMemory_ = true;
      return;
    }
    if (outcome == Outcome::kNoMemoryToLoad) {
      const ImageLoadError& why = queue_.Refusal(image);
      message_.Format(
          "cannot read sample %s: %s; the palette would lack its colours, so the build stops: "
          "free some memory or build with fewer workers (-j)",
          path, why.systemError != 0 ? std::strerror(why.systemError) : why.reason.c_str());
      outOfMemory_ = true;
      return;
    }
    if (outcome == Outcome::kAdded) {
      message_.Format("Adding To ColorMap %s...", path);
      progress_.ReportProgress(message_.c_str());
      ++added_;
    } else {
      const std::string why = WhySampleIsSkipped(queue_.Refusal(image));
      message_.Format("sample %s skipped: %s", path, why.c_str());
      progress_.ReportWarning(message_.c_str());
    }
    ++reported_;
  }

  const std::vector<std::string>& paths_;
  const DistinctSamples& distinct_;
  const SampleQueue& queue_;
  MessageBuffer& message_;
  ProgressReporter& progress_;
  std::size_t reported_ = 0;
  std::size_t added_ = 0;
  bool outOfMemory_ = false;
};

// Worker 0 counts into `histogram`; every other worker into counts of its own, when there
// is the memory for them (a worker without takes no images).
struct WorkerCounts {
  WorkerCounts(int workers, ColorHistogram& histogram, const std::string& folder,
               DitherRowAllocator rowAllocator)
      : own(static_cast<std::size_t>(workers)), counters(static_cast<std::size_t>(workers)) {
    counters[0] = std::make_unique<SampleCounter>(histogram, folder, rowAllocator);
    for (int w = 1; w < workers; ++w) {
      own[w].reset(new ColorHistogram);
      if (own[w] == nullptr || own[w]->map == nullptr) {
        own[w].reset();
        continue;
      }
      counters[w] = std::make_unique<SampleCounter>(*own[w], folder, rowAllocator);
    }
  }
  void AddInto(ColorHistogram& histogram) const {
    for (std::size_t w = 1; w < own.size(); ++w) {
      if (own[w] != nullptr) histogram.AddCounts(*own[w]);
    }
  }

  std::vector<Ref<ColorHistogram>> own;
  std::vector<std::unique_ptr<SampleCounter>> counters;
};

}  // namespace

bool CountSampleImages(const std::vector<std::string>& paths, const std::string& folder,
                       ColorHistogram& histogram, MessageBuffer& message,
                       ProgressReporter& progress, WorkerPool* pool, std::size_t* counted,
                       DitherRowAllocator rowAllocator) {
  const DistinctSamples distinct = FindDistinctSamples(paths);
  SampleQueue queue(distinct.paths, distinct.times);
  const int workers = pool != nullptr && distinct.paths.size() > 1 ? pool->Workers() : 1;
  WorkerCounts counts(workers, histogram, folder, rowAllocator);
  SampleReports reports(paths, distinct, queue, message, progress);
  const auto work = [&](std::size_t, int worker) {
    SampleCounter* counter = counts.counters[worker].get();
    if (counter == nullptr) return;
    if (worker != 0) {
      queue.Work(*counter, false);
      return;
    }
    while (!queue.Exhausted() && !reports.OutOfMemory()) {
      queue.Work(*counter, true);
      reports.ReportDone();
    }
  };
  if (workers > 1) {
    pool->Run(static_cast<std::size_t>(workers), work);
  } else {
    work(0, 0);
  }
  reports.ReportDone();
  counts.AddInto(histogram);
  if (counted != nullptr) *counted = reports.Added();
  return !reports.OutOfMemory();
}

}  // namespace panomix
