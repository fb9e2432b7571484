#include <cstring>
#include <memory>

#include "colormap/ColorMap.h"
#include "colormap/PaletteChunk.h"
#include "compress/Lzw.h"
#include "foundation/ByteReader.h"
#include "foundation/Endian.h"
#include "foundation/FileWrite.h"
#include "pixel/ColorKey.h"

namespace panomix {
namespace {

struct Table {
  std::uint8_t* data;
  std::uint32_t size;
};

// The chunk's three tables, in the order they are stored.
struct ChunkTables {
  Table tables[3];
  explicit ChunkTables(ColorMap& map)
      : tables{{&map.colors[0][0], kColorTableSize},
               {map.inverse555, kInverse555Size},
               {map.inverse565, kInverse565Size}} {}
};

// A counted scratch buffer, given back on every path.
class Scratch {
 public:
  explicit Scratch(ColorMap& owner) : owner_(owner) {
    data_ = static_cast<std::uint8_t*>(owner.Alloc(kChunkScratchSize));
  }
  ~Scratch() { owner_.Free(data_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::uint8_t* Data() const { return data_; }

 private:
  ColorMap& owner_;
  std::uint8_t* data_;
};

}  // namespace

const char* PaletteChunkStatusText(PaletteChunkStatus status) {
  switch (status) {
    case PaletteChunkStatus::kComplete:
      return "complete";
    case PaletteChunkStatus::kShortRead:
      return "the chunk ends early";
    case PaletteChunkStatus::kNoMemory:
      return "no memory for a compressed table";
    case PaletteChunkStatus::kBadTableLength:
      return "a compressed table is too long";
    case PaletteChunkStatus::kBadTableStream:
      return "a compressed table does not expand to its size";
    case PaletteChunkStatus::kBadEntryRange:
      return "first and count name entries beyond 0 to 255";
  }
  return "unknown";
}

int ColorMap::WriteChunk(std::FILE* out, int compress) {
  if (!WriteLE32(out, static_cast<std::uint32_t>(first)) ||
      !WriteLE32(out, static_cast<std::uint32_t>(count))) {
    return 0;
  }
  Scratch scratch(*this);
  // Without a scratch buffer the tables are written raw.
  const bool compressed = compress != 0 && scratch.Data() != nullptr;
  if (!WriteLE32(out, compressed ? 1 : 0)) return 0;
  for (const Table& table : ChunkTables(*this).tables) {
    if (compressed) {
      // Either a shorter stream or a plain copy of the table, whose length says "raw".
      const std::uint32_t length = LzwEncode(table.data, scratch.Data(), table.size);
      if (!WriteLE32(out, length) || !WriteBytes(out, scratch.Data(), length)) return 0;
    } else if (!WriteBytes(out, table.data, table.size)) {
      return 0;
    }
  }
  return 1;
}

ColorMap::ColorMap(std::FILE* chunk, FromPaletteChunk) {
  chunkStatus_ = ReadChunk(chunk);
}

namespace {

PaletteChunkStatus StatusOf(PaletteChunkFault fault) {
  switch (fault) {
    case PaletteChunkFault::kHeaderTruncated:
    case PaletteChunkFault::kLengthTruncated:
    case PaletteChunkFault::kTableTruncated:
      return PaletteChunkStatus::kShortRead;
    case PaletteChunkFault::kTableTooLong:
      return PaletteChunkStatus::kBadTableLength;
    case PaletteChunkFault::kTableStream:
    case PaletteChunkFault::kStreamLengthWord:
      return PaletteChunkStatus::kBadTableStream;
    case PaletteChunkFault::kEntryRange:
      return PaletteChunkStatus::kBadEntryRange;
  }
  return PaletteChunkStatus::kShortRead;
}

}  // namespace

PaletteChunkStatus ColorMap::ReadChunk(std::FILE* in) {
  // The chunk's bytes, as many as the largest chunk holds, read by the one chunk reader;
  // the stream is then left just after what the reader took.
  auto* buffer = static_cast<std::uint8_t*>(Alloc(kMaxPaletteChunkSize));
  if (buffer == nullptr) return PaletteChunkStatus::kNoMemory;
  const long start = std::ftell(in);
  const std::size_t got = std::fread(buffer, 1, kMaxPaletteChunkSize, in);
  ByteReader reader(std::span<const std::uint8_t>(buffer, got));
  const PaletteChunkRead read = ReadPaletteChunk(reader, *this);
  Free(buffer);
  if (start >= 0) std::fseek(in, start + static_cast<long>(reader.Position()), SEEK_SET);
  first = read.first;
  count = read.count;
  if (!read.problems.empty()) return StatusOf(read.problems.front().fault);

  // A stored map of fewer than 256 entries gets the colour key behind its entries,
  // whether or not it already ends with one; entries that end at 255 leave it no room.
  const int e = first + count;
  if (count != kPaletteSize && e < kPaletteSize) {
    std::memcpy(colors[e], kColorKeyRgb, 3);
    inverse555[kKey555] = static_cast<std::uint8_t>(e);
    inverse565[kKey565] = static_cast<std::uint8_t>(e);
    count += 1;
  }
  BuildForwardTables();
  return PaletteChunkStatus::kComplete;
}

}  // namespace panomix
