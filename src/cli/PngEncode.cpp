#include "cli/PngEncode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/CheckedMath.h"

namespace panomix::cli {
namespace {

constexpr int kChannels = 3;
constexpr std::size_t kWindowBytes = 32 * 1024;  // what a deflate match may reach back
// zlib counts its input and output in 32-bit unsigned numbers, and a chunk's length is
// below 2^31: both are fed and cut in pieces of this size.
constexpr std::size_t kPieceBytes = std::size_t{1} << 30;

// The one picture filter method of PNG: the predictor of each byte from its left
// neighbour a, the one above b and the one above left c.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Writes the filter byte and the filtered row to `out`; `prior` is the row above (zeros
// for the first row).
void FilterRow(PngRowFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
               std::size_t bytes, std::uint8_t* out) {
  std::uint8_t* body = out + 1;
  switch (filter) {
    case PngRowFilter::kNone:
      out[0] = 0;
      std::memcpy(body, row, bytes);
      return;
    case PngRowFilter::kSub:
      out[0] = 1;
      for (std::size_t i = 0; i < bytes; ++i)
        body[i] = static_cast<std::uint8_t>(row[i] - (i >= kChannels ? row[i - kChannels] : 0));
      return;
    case PngRowFilter::kUp:
      out[0] = 2;
      for (std::size_t i = 0; i < bytes; ++i)
        body[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      return;
    case PngRowFilter::kAverage:
      out[0] = 3;
      for (std::size_t i = 0; i < bytes; ++i) {
        const int left = i >= kChannels ? row[i - kChannels] : 0;
        body[i] = static_cast<std::uint8_t>(row[i] - ((left + prior[i]) >> 1));
      }
      return;
    case PngRowFilter::kPaeth:
      out[0] = 4;
      for (std::size_t i = 0; i < bytes; ++i) {
        const bool hasLeft = i >= kChannels;
        body[i] =
            static_cast<std::uint8_t>(row[i] - Paeth(hasLeft ? row[i - kChannels] : 0, prior[i],
                                                     hasLeft ? prior[i - kChannels] : 0));
      }
      return;
    case PngRowFilter::kAdaptive:
      break;
  }
}

// The sum of the filtered bytes read as signed numbers, the usual measure of how well a
// filter will compress.
std::size_t Magnitude(const std::uint8_t* body, std::size_t bytes) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < bytes; ++i)
    sum += static_cast<std::size_t>(std::abs(static_cast<std::int8_t>(body[i])));
  return sum;
}

// Tries each filter into `trial` and keeps the smallest in `out`.
void FilterRowAdaptively(const std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes,
                         std::vector<std::uint8_t>& trial, std::uint8_t* out) {
  constexpr std::array kFilters = {PngRowFilter::kNone, PngRowFilter::kSub, PngRowFilter::kUp,
                                   PngRowFilter::kAverage, PngRowFilter::kPaeth};
  trial.resize(bytes + 1);
  std::size_t best = std::numeric_limits<std::size_t>::max();
  for (const PngRowFilter filter : kFilters) {
    FilterRow(filter, row, prior, bytes, trial.data());
    const std::size_t magnitude = Magnitude(trial.data() + 1, bytes);
    if (magnitude < best) {
      best = magnitude;
      std::memcpy(out, trial.data(), bytes + 1);
    }
  }
}

int Strategy(PngMatching matching) {
  switch (matching) {
    case PngMatching::kFiltered:
      return Z_FILTERED;
    case PngMatching::kRuns:
      return Z_RLE;
    case PngMatching::kDefault:
      break;
  }
  return Z_DEFAULT_STRATEGY;
}

int FlagLevel(int level) {
  if (level <= 1) return 0;
  if (level <= 5) return 1;
  return level == 6 ? 2 : 3;
}

// The two bytes in front of a zlib stream: deflate with a 32 KiB window, how hard it
// tried, and the check that makes them a multiple of 31.
std::array<std::uint8_t, 2> ZlibHeader(int level) {
  constexpr unsigned kMethod = 0x78;
  unsigned flags = static_cast<unsigned>(FlagLevel(level)) << 6;
  flags += (31 - (kMethod * 256 + flags) % 31) % 31;
  return {static_cast<std::uint8_t>(kMethod), static_cast<std::uint8_t>(flags)};
}

std::array<std::uint8_t, 4> BigEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
};

// One chunk of the file from up to three pieces of data, which together stay below 2^31.
bool WriteChunk(std::FILE* file, const char* type, std::initializer_list<Bytes> pieces) {
  std::size_t length = 0;
  for (const Bytes& piece : pieces)
    length += piece.size;
  const auto* typeBytes = reinterpret_cast<const std::uint8_t*>(type);
  uLong crc = crc32_z(0, typeBytes, 4);
  bool written =
      std::fwrite(BigEndian(static_cast<std::uint32_t>(length)).data(), 1, 4, file) == 4 &&
      std::fwrite(type, 1, 4, file) == 4;
  for (const Bytes& piece : pieces) {
    if (piece.size == 0) continue;
    crc = crc32_z(crc, piece.data, piece.size);
    written = written && std::fwrite(piece.data, 1, piece.size, file) == piece.size;
  }
  return written && std::fwrite(BigEndian(static_cast<std::uint32_t>(crc)).data(), 1, 4, file) == 4;
}

// Deflates `bytes` into `out` (raw, no zlib header) and ends with `flush`: Z_SYNC_FLUSH
// leaves the stream open on a byte boundary for the next band, Z_FINISH ends it.
bool Deflate(z_stream& stream, const std::uint8_t* bytes, std::size_t size, int flush,
             std::vector<std::uint8_t>& out) {
  out.resize(deflateBound(&stream, static_cast<uLong>(std::min(size, kPieceBytes))) + 64);
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    const std::size_t piece = std::min(size - consumed, kPieceBytes);
    const bool lastPiece = consumed + piece == size;
    stream.next_in = const_cast<Bytef*>(bytes + consumed);
    stream.avail_in = static_cast<uInt>(piece);
    int status = Z_OK;
    do {
      if (produced == out.size()) out.resize(out.size() + out.size() / 2 + 64);
      const std::size_t room = std::min(out.size() - produced, kPieceBytes);
      stream.next_out = out.data() + produced;
      stream.avail_out = static_cast<uInt>(room);
      status = deflate(&stream, lastPiece ? flush : Z_NO_FLUSH);
      produced += room - stream.avail_out;
      if (status == Z_STREAM_ERROR) return false;
    } while (stream.avail_in > 0 || stream.avail_out == 0);
    consumed += piece;
    if (lastPiece) {
      if (flush == Z_FINISH && status != Z_STREAM_END) return false;
      break;
    }
  }
  out.resize(produced);
  return true;
}

}  // namespace

PngSettings DefaultPngSettings() {
  return PngSettings{};
}

bool PngEncoding::Plan(const std::uint8_t* rgb, int width, int height, const PngSettings& settings,
                       std::string& why) {
  bands_.clear();
  if (width <= 0 || height <= 0) {
    why = "an image needs at least one pixel";
    return false;
  }
  std::size_t pixelBytes = 0;
  std::size_t rowBytes = 0;
  if (!CheckedMul(static_cast<std::size_t>(width), kChannels, pixelBytes) ||
      !CheckedAdd(pixelBytes, 1, rowBytes) ||
      !CheckedMul(rowBytes, static_cast<std::size_t>(height), pixelBytes)) {
    why = "the picture is too large to encode";
    return false;
  }
  rgb_ = rgb;
  width_ = width;
  height_ = height;
  rowBytes_ = rowBytes;
  settings_ = settings;
  const int bandRows = static_cast<int>(
      std::clamp<std::size_t>(settings.bandBytes / rowBytes, 1, static_cast<std::size_t>(height)));
  for (int row = 0; row < height; row += bandRows) {
    Band band;
    band.firstRow = row;
    band.rows = std::min(bandRows, height - row);
    bands_.push_back(std::move(band));
  }
  return true;
}

void PngEncoding::FilterRows(int firstRow, int rows, std::uint8_t* out) const {
  const std::size_t pixelBytes = rowBytes_ - 1;
  std::vector<std::uint8_t> zeros;
  std::vector<std::uint8_t> trial;
  for (int y = firstRow; y < firstRow + rows; ++y) {
    const std::uint8_t* row = rgb_ + pixelBytes * static_cast<std::size_t>(y);
    const std::uint8_t* prior = row - pixelBytes;
    if (y == 0) {
      zeros.assign(pixelBytes, 0);
      prior = zeros.data();
    }
    std::uint8_t* filtered = out + rowBytes_ * static_cast<std::size_t>(y - firstRow);
    if (settings_.filter == PngRowFilter::kAdaptive) {
      FilterRowAdaptively(row, prior, pixelBytes, trial, filtered);
    } else {
      FilterRow(settings_.filter, row, prior, pixelBytes, filtered);
    }
  }
}

bool PngEncoding::EncodeBand(std::size_t index, std::string& why) {
  Band& band = bands_[index];
  // The rows before the band that its matches may reach back into, filtered again here
  // rather than waited for: filtering depends only on the picture.
  const int leadRows =
      std::min(band.firstRow, static_cast<int>((kWindowBytes + rowBytes_ - 1) / rowBytes_));
  const std::size_t leadBytes = rowBytes_ * static_cast<std::size_t>(leadRows);
  band.filteredBytes = rowBytes_ * static_cast<std::size_t>(band.rows);
  std::vector<std::uint8_t> filtered;
  try {
    filtered.resize(leadBytes + band.filteredBytes);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
    return false;
  }
  FilterRows(band.firstRow - leadRows, leadRows + band.rows, filtered.data());
  const std::uint8_t* own = filtered.data() + leadBytes;
  band.adler =
      static_cast<std::uint32_t>(adler32_z(adler32_z(0, nullptr, 0), own, band.filteredBytes));

  z_stream stream{};
  if (deflateInit2(&stream, settings_.level, Z_DEFLATED, -15, 8, Strategy(settings_.matching)) !=
      Z_OK) {
    why = "out of memory";
    return false;
  }
  const std::size_t dictionary = std::min(leadBytes, kWindowBytes);
  bool deflated = dictionary == 0 || deflateSetDictionary(&stream, own - dictionary,
                                                          static_cast<uInt>(dictionary)) == Z_OK;
  const bool last = index + 1 == bands_.size();
  try {
    deflated = deflated && Deflate(stream, own, band.filteredBytes, last ? Z_FINISH : Z_SYNC_FLUSH,
                                   band.deflated);
  } catch (const std::bad_alloc&) {
    deflated = false;
  }
  deflateEnd(&stream);
  if (!deflated) why = "the pixels could not be compressed (out of memory)";
  return deflated;
}

bool PngEncoding::WriteTo(std::FILE* file) const {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const std::array<std::uint8_t, 4> width = BigEndian(static_cast<std::uint32_t>(width_));
  const std::array<std::uint8_t, 4> height = BigEndian(static_cast<std::uint32_t>(height_));
  // 8 bits per sample, red-green-blue, deflate, adaptive filtering, not interlaced.
  const std::uint8_t header[13] = {width[0],  width[1],  width[2],  width[3], height[0],
                                   height[1], height[2], height[3], 8,        2,
                                   0,         0,         0};
  if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature ||
      !WriteChunk(file, "IHDR", {{header, sizeof header}})) {
    return false;
  }
  const std::array<std::uint8_t, 2> zlibHeader = ZlibHeader(settings_.level);
  std::uint32_t adler = static_cast<std::uint32_t>(adler32_z(0, nullptr, 0));
  for (const Band& band : bands_)
    adler = static_cast<std::uint32_t>(
        adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredBytes)));
  const std::array<std::uint8_t, 4> trailer = BigEndian(adler);
  // One data chunk per band (cut where a band is larger than a chunk may be); the stream's
  // header goes in front of the first, its check after the last.
  for (std::size_t index = 0; index < bands_.size(); ++index) {
    const std::vector<std::uint8_t>& data = bands_[index].deflated;
    std::size_t at = 0;
    do {
      const std::size_t piece = std::min(data.size() - at, kPieceBytes);
      const bool first = index == 0 && at == 0;
      const bool last = index + 1 == bands_.size() && at + piece == data.size();
      if (!WriteChunk(file, "IDAT",
                      {{zlibHeader.data(), first ? zlibHeader.size() : 0},
                       {data.data() + at, piece},
                       {trailer.data(), last ? trailer.size() : 0}})) {
        return false;
      }
      at += piece;
    } while (at < data.size());
  }
  return WriteChunk(file, "IEND", {});
}

}  // namespace panomix::cli
