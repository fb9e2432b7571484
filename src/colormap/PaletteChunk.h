#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/Lzw.h"
#include "pixel/PaletteTables.h"

// The one reader of palette chunks, with one set of rules for every caller: colour map
// loading, `panomix palette` and the cube file reader of `inspect` and `extract`.
//
// A chunk is `first`, `count` and a compressed flag (three 32-bit words), then the colour
// table and the 15-bit and 16-bit inverse tables. With the flag clear each table is
// stored whole; with it set each is a length word and that many bytes: the table itself
// when the length is the table's size, otherwise an LZW stream whose own length word is
// that length and which expands to exactly the table's size. A stored length above the
// table's size is refused.
namespace panomix {

class ByteReader;

inline constexpr std::uint64_t kPaletteChunkHeaderSize = 12;

enum class PaletteChunkFault {
  kHeaderTruncated,   // the data end inside the three header words
  kLengthTruncated,   // the data end before a table's stored length
  kTableTooLong,      // a stored length above the table's size
  kTableTruncated,    // a table's stored bytes run past the end of the data
  kTableStream,       // an LZW table that does not expand to exactly its size
  kStreamLengthWord,  // an LZW table whose stream's length word is not its stored length
  kEntryRange,        // first and count name entries outside 0 to 255
};

struct PaletteChunkProblem {
  PaletteChunkFault fault = PaletteChunkFault::kHeaderTruncated;
  int table = -1;        // 0 to 2; -1 for the header and the entry range
  std::uint64_t at = 0;  // the reader's position where the fault lies
  std::uint32_t storedLength = 0;
  std::size_t streamBytes = 0;   // bytes of the LZW stream as stored
  std::uint32_t lengthWord = 0;  // the LZW stream's own length word
  LzwDecodeStatus decodeStatus = LzwDecodeStatus::kOk;
};

struct PaletteChunkTable {
  const char* name = "";
  std::uint32_t size = 0;          // bytes of the table
  bool located = false;            // its stored length is known (reading got that far)
  std::uint32_t storedLength = 0;  // bytes stored for it
  bool lzw = false;                // stored as an LZW stream
  bool sound = false;              // read completely (and expanded to its size)
};

struct PaletteChunkRead {
  bool headerRead = false;
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::uint32_t compressedFlag = 0;
  PaletteChunkTable tables[3];
  // Where the chunk ends: after its last table, where reading stopped at a length that
  // cannot be trusted, or at the end of the data when it was cut short.
  std::uint64_t end = 0;
  std::vector<PaletteChunkProblem> problems;  // in the order found

  bool Complete() const { return headerRead && problems.empty(); }
};

// The largest chunk there is: header, three length words and three whole tables.
inline constexpr std::size_t kMaxPaletteChunkSize =
    kPaletteChunkHeaderSize + 3 * 4 + kColorTableSize + kInverse555Size + kInverse565Size;

// Reads the chunk at `in`'s position. Every table that reads soundly is stored in
// `tables` (colours, inverse 555, inverse 565); the others keep what they held. Reading
// goes on past a table whose stream is damaged, so that every fault is found; it stops
// where a length or the data end. Leaves `in` at the chunk's end as far as it was read.
PaletteChunkRead ReadPaletteChunk(ByteReader& in, PaletteTables& tables);

}  // namespace panomix
