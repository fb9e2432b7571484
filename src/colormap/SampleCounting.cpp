#include "colormap/SampleCounting.h"

#include <atomic>
#include <memory>
#include <thread>

#include "colormap/ColorHistogram.h"
#include "foundation/MessageBuffer.h"
#include "foundation/ProgressReporter.h"
#include "foundation/Ref.h"
#include "image/Tga.h"
#include "pixel/Dither.h"
#include "platform/FileSystem.h"

namespace panomix {
namespace {

enum class Outcome : int { kPending, kSkipped, kAdded, kNoMemory };

// One thread's share: its own image record, dither rows and counts.
class SampleCounter {
 public:
  SampleCounter(ColorHistogram& counts, const std::string& folder)
      : counts_(counts), folder_(folder) {}
  SampleCounter(const SampleCounter&) = delete;
  SampleCounter& operator=(const SampleCounter&) = delete;
  ~SampleCounter() {
    TgaFree(image_);
    ReleaseRows(rows_);
  }

  Outcome Add(const std::string& path) {
    TgaImage* loaded = TgaLoadFile(ResolvePathIn(folder_, path).c_str(), image_);
    if (loaded == nullptr) return Outcome::kSkipped;
    image_ = loaded;
    const std::int32_t pixels = std::int32_t{loaded->width} * loaded->height;
    if (loaded->bitsPerPixel == 16) {
      counts_.AddPixels555(reinterpret_cast<const std::uint16_t*>(loaded->pixels), pixels);
      return Outcome::kAdded;
    }
    DitherTargets inPlace;
    inPlace.rgb888 = loaded->pixels;
    inPlace.stride = loaded->width;
    const ConstPixelView source{loaded->pixels, loaded->width, loaded->height, loaded->width,
                                kLayout888};
    if (!DitherPixelsWithRows(rows_, inPlace, source, nullptr)) {
      return Outcome::kNoMemory;
    }
    counts_.AddPixels888(loaded->pixels, pixels);
    return Outcome::kAdded;
  }

 private:
  ColorHistogram& counts_;
  const std::string& folder_;
  TgaImage* image_ = nullptr;
  DitherRows rows_;
};

// The shared list of images; each thread takes the next one not yet taken.
class SampleQueue {
 public:
  explicit SampleQueue(const std::vector<std::string>& paths)
      : paths_(paths), outcomes_(std::make_unique<std::atomic<Outcome>[]>(paths.size())) {
    for (std::size_t i = 0; i < paths.size(); ++i)
      outcomes_[i] = Outcome::kPending;
  }

  // Counts images until none is left or one cannot be counted; returns after each image
  // when `oneAtATime`, so that the caller can report between images.
  void Work(SampleCounter& counter, bool oneAtATime) {
    while (!stop_) {
      const std::size_t i = next_.fetch_add(1);
      if (i >= paths_.size()) return;
      const Outcome outcome = counter.Add(paths_[i]);
      outcomes_[i].store(outcome, std::memory_order_release);
      if (outcome == Outcome::kNoMemory) stop_ = true;
      if (oneAtATime) return;
    }
  }

  bool Exhausted() const { return stop_ || next_.load() >= paths_.size(); }
  Outcome At(std::size_t i) const { return outcomes_[i].load(std::memory_order_acquire); }
  std::size_t Size() const { return paths_.size(); }

 private:
  const std::vector<std::string>& paths_;
  std::unique_ptr<std::atomic<Outcome>[]> outcomes_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

bool CountSampleImages(const std::vector<std::string>& paths, const std::string& folder,
                       ColorHistogram& histogram, MessageBuffer& message,
                       ProgressReporter& progress) {
  SampleQueue queue(paths);
  SampleCounter own(histogram, folder);

  // A second thread with counts of its own, when there is a second core and the memory.
  Ref<ColorHistogram> helperCounts;
  std::unique_ptr<SampleCounter> helper;
  std::thread helperThread;
  if (paths.size() > 1 && std::thread::hardware_concurrency() > 1) {
    helperCounts.reset(new ColorHistogram);
    if (helperCounts != nullptr) {
      helper = std::make_unique<SampleCounter>(*helperCounts, folder);
      try {
        helperThread = std::thread([&queue, &helper] { queue.Work(*helper, false); });
      } catch (const std::system_error&) {
        helper.reset();  // the work stays on this thread
      }
    }
  }

  // Reports come from this thread only, in the order of the paths.
  std::size_t reported = 0;
  bool outOfMemory = false;
  // Once the helper has been joined, only images nobody took after a failure are pending.
  const auto reportDone = [&] {
    while (reported < queue.Size()) {
      const Outcome outcome = queue.At(reported);
      if (outcome == Outcome::kPending) return;
      if (outcome == Outcome::kNoMemory) {
        message.Format("cannot reduce %s to 5-bit levels: out of memory", paths[reported].c_str());
        outOfMemory = true;
        return;
      }
      if (outcome == Outcome::kAdded) {
        message.Format("Adding To ColorMap %s...", paths[reported].c_str());
        progress.ReportProgress(message.c_str());
      }
      ++reported;
    }
  };
  while (!queue.Exhausted()) {
    queue.Work(own, true);
    reportDone();
    if (outOfMemory) break;
  }
  if (helperThread.joinable()) helperThread.join();
  if (!outOfMemory) reportDone();
  if (helper != nullptr) histogram.AddCounts(*helperCounts);
  return !outOfMemory;
}

}  // namespace panomix
