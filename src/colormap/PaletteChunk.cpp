/*
 * Reads one palette chunk: the header words, then the colour table and the two inverse tables in
 * kTables order. Each table is either copied whole or expanded from an LZW stream into a scratch
 * buffer shared by all three. Every fault goes into the result's problem list instead of ending
 * the read. A damaged stream only leaves its own table unsound, but a missing, oversized or
 * truncated length ends the loop, since nothing after it can be located. Only tables that read
 * soundly reach the caller's tables.
 */
#include "colormap/PaletteChunk.h"

#include <cstring>

#include "foundation/ByteReader.h"
#include "foundation/Endian.h"

namespace panomix {
namespace {

struct TableLayout {
  const char* name;
  std::uint32_t size;
};

// The chunk's tables, in the order they are stored.
constexpr TableLayout kTables[3] = {
    {"colors", kColorTableSize},
    {"inverse555", kInverse555Size},
    {"inverse565", kInverse565Size},
};

// Indexes follow kTables: 0 is the colour table, 1 the 555 inverse table, any other the 565 one.
std::uint8_t* TableData(PaletteTables& tables, int k) {
  switch (k) {
    case 0:
      return &tables.colors[0][0];
    case 1:
      return tables.inverse555;
    default:
      return tables.inverse565;
  }
}

// Expands an LZW table into `scratch` and checks that it fills the table exactly and that
// the stream's length word is its stored length; bytes after that would belong to nothing.
bool CheckStream(std::span<const std::uint8_t> stream, std::uint32_t size, int k, std::uint64_t at,
                 std::vector<std::uint8_t>& scratch, PaletteChunkRead& read) {
  // One buffer serves every LZW table of the chunk, sized to the table being expanded so the
  // decoder must fill exactly that many bytes.
  scratch.resize(size);
  const LzwDecodeResult result = LzwDecode(scratch.data(), stream.data(), size, stream.size());
  PaletteChunkProblem problem;
  problem.table = k;
  problem.at = at;
  problem.storedLength = static_cast<std::uint32_t>(stream.size());
  problem.streamBytes = stream.size();
  if (!result.Ok()) {
    problem.fault = PaletteChunkFault::kTableStream;
    problem.decodeStatus = result.status;
    read.problems.push_back(problem);
    return false;
  }
  problem.lengthWord = LoadLE32(stream.data());
  if (problem.lengthWord != stream.size()) {
    problem.fault = PaletteChunkFault::kStreamLengthWord;
    read.problems.push_back(problem);
    return false;
  }
  return true;
}

}  // namespace

PaletteChunkRead ReadPaletteChunk(ByteReader& in, PaletteTables& tables) {
  PaletteChunkRead read;
  const std::uint64_t start = in.Position();
  std::uint32_t first = 0, count = 0, flag = 0;
  if (!in.ReadU32(first) || !in.ReadU32(count) || !in.ReadU32(flag)) {
    read.problems.push_back({PaletteChunkFault::kHeaderTruncated, -1, start});
    read.end = in.Size();
    return read;
  }
  read.headerRead = true;
  read.first = static_cast<std::int32_t>(first);
  read.count = static_cast<std::int32_t>(count);
  read.compressedFlag = flag;
  for (int k = 0; k < 3; ++k) {
    read.tables[k].name = kTables[k].name;
    read.tables[k].size = kTables[k].size;
  }

  std::vector<std::uint8_t> scratch;
  std::uint64_t end = 0;
  for (int k = 0; k < 3; ++k) {
    PaletteChunkTable& table = read.tables[k];
    const std::uint64_t lengthAt = in.Position();
    std::uint32_t stored = table.size;
    // With the flag clear no length word is read, so stored stays the table's size and the table
    // is taken whole.
    if (flag != 0 && !in.ReadU32(stored)) {
      read.problems.push_back({PaletteChunkFault::kLengthTruncated, k, lengthAt});
      end = in.Size();
      break;
    }
    table.located = true;
    table.storedLength = stored;
    if (stored > table.size) {
      read.problems.push_back({PaletteChunkFault::kTableTooLong, k, lengthAt, stored});
      // The end goes just after the refused length word, because the bytes it claims cannot be
      // located.
      end = in.Position();
      break;
    }
    table.lzw = stored != table.size;
    const std::uint64_t dataAt = in.Position();
    std::span<const std::uint8_t> bytes;
    if (!in.ReadSpan(stored, bytes)) {
      read.problems.push_back({PaletteChunkFault::kTableTruncated, k, dataAt, stored});
      end = in.Size();
      break;
    }
    if (!table.lzw) {
      std::memcpy(TableData(tables, k), bytes.data(), table.size);
      table.sound = true;
    } else if (CheckStream(bytes, table.size, k, dataAt, scratch, read)) {
      std::memcpy(TableData(tables, k), scratch.data(), table.size);
      table.sound = true;
    }
  }
  // Zero means the loop ran to its end, which leaves the reader just past the last table.
  read.end = end != 0 ? end : in.Position();

  // The values are widened to 64 bits so the sum cannot overflow, and a word of 2^31 or more is
  // negative as int32 and fails the sign test. For example, first 250 with count 10 passes the
  // sign tests but runs past the palette.
  const std::int64_t firstEntry = read.first;
  const std::int64_t entries = read.count;
  if (firstEntry < 0 || entries < 0 || firstEntry + entries > kPaletteSize) {
    read.problems.push_back({PaletteChunkFault::kEntryRange, -1, start});
  }
  return read;
}

}  // namespace panomix
