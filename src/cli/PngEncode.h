#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 8-bit RGB PNG pictures encoded in bands of rows that can be deflated at once on
// several threads and still form one zlib stream: every band but the last ends on a
// byte boundary (a sync flush) and starts with the 32 KiB before it as its dictionary,
// so the decoder sees one continuous stream, and the bands' Adler-32 sums are combined.
namespace panomix::cli {

// The filter byte in front of every row. kAdaptive picks, for each row, the filter whose
// bytes have the least sum of magnitudes.
enum class PngRowFilter { kNone, kSub, kUp, kAverage, kPaeth, kAdaptive };

// How deflate looks for repeats: zlib's default, its filtered-data tuning (fewer short
// matches), or runs of one byte only.
enum class PngMatching { kDefault, kFiltered, kRuns };

struct PngSettings {
  int level = 1;  // zlib's 0 (stored) to 9; runs alone ignore it
  PngRowFilter filter = PngRowFilter::kAdaptive;
  PngMatching matching = PngMatching::kRuns;
  std::size_t bandBytes = 256 * 1024;  // the unfiltered bytes a band holds, at least one row
};

// What output pictures are written with: the adaptive filter and runs alone make a photo's
// PNG as small as libpng's defaults do, seven times faster (bench/bench_picture measures
// every pairing).
PngSettings DefaultPngSettings();

// One picture on its way to a PNG file: Plan it, encode every band (different bands on
// different threads at once), then write it.
class PngEncoding {
 public:
  // Checks the sizes and splits the rows into bands. `rgb` must stay until the bands are
  // encoded. False with the reason in `why` for a picture without pixels or too large.
  bool Plan(const std::uint8_t* rgb, int width, int height, const PngSettings& settings,
            std::string& why);
  std::size_t Bands() const { return bands_.size(); }
  // Filters and deflates band `band`. False with the reason in `why` when zlib fails.
  bool EncodeBand(std::size_t band, std::string& why);
  // The file: signature, header, the bands as data chunks, the end. False when a write
  // failed (the stream's error tells why).
  bool WriteTo(std::FILE* file) const;

 private:
  struct Band {
    int firstRow = 0;
    int rows = 0;
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t filteredBytes = 0;
  };
  void FilterRows(int firstRow, int rows, std::uint8_t* out) const;

  const std::uint8_t* rgb_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::size_t rowBytes_ = 0;  // the filter byte and the pixels
  PngSettings settings_;
  std::vector<Band> bands_;
};

}  // namespace panomix::cli
