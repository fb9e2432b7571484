#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/BaseObject.h"
#include "pixel/PaletteTables.h"
#include "platform/SystemPalette.h"

namespace panomix {

// Entries 0 to 9 and 246 to 255 stay free for a display's reserved colours when a map of
// this many colours is asked for.
inline constexpr int kReservedMapColors = 236;
inline constexpr int kReservedMapFirst = 10;
// The scratch buffer of the palette chunk's compressed tables: room for the largest.
inline constexpr int kChunkScratchSize = kInverse565Size;

// How reading a palette chunk ended.
enum class PaletteChunkStatus {
  kComplete,
  kShortRead,       // the chunk ends early
  kNoMemory,        // no scratch buffer for a compressed table
  kBadTableLength,  // a compressed table longer than the scratch buffer
  kBadTableStream,  // a compressed table that does not expand to exactly its size
  kBadEntryRange,   // first and count do not describe entries within 0 to 255
};

const char* PaletteChunkStatusText(PaletteChunkStatus status);

// Tag of the constructor that reads a palette chunk.
struct FromPaletteChunk {};

// The palette of a cube file: up to 256 colours and the tables that turn a 15-bit or
// 16-bit colour into an entry index with one lookup. Entries in use are first ...
// first + count - 1.
class ColorMap : public BaseObject, public PaletteTables {
 public:
  // No entries; every table zero.
  ColorMap();
  // `colorCount` entries from 768 bytes of red, green, blue; complete with its tables.
  ColorMap(const std::uint8_t colorTable[kColorTableSize], int colorCount);
  // The same from a RIFF palette file at the stream's position. Entries that cannot be
  // read stay zero.
  ColorMap(std::FILE* riffPalette, int colorCount);
  // Reads a palette chunk at the stream's position. A chunk that does not read
  // completely leaves zeros where nothing was read; ChunkStatus says how it ended.
  ColorMap(std::FILE* chunk, FromPaletteChunk);
  // A map loaded from the resource archive is forgotten by its entry, so that the next
  // LoadColorMap of that name reads the chunk again.
  ~ColorMap() override;

  PaletteChunkStatus ChunkStatus() const { return chunkStatus_; }
  // The entries in use, first to end - 1, kept within 0 to 256 whatever first and
  // count hold.
  int UsedBegin() const;
  int UsedEnd() const;

  // rgb555 and rgb565 of all 256 entries from their colours.
  void BuildForwardTables();
  // inverse555 and inverse565: for every cell the nearest entry in use to the cell's
  // lowest colour, the lowest index among equally near entries.
  void BuildInverseTables();

  // The palette chunk of a cube file, its tables LZW-compressed where that is shorter
  // when `compress` is set. 1 on success, 0 after a short write.
  int WriteChunk(std::FILE* out, int compress);
  // The 1048-byte RIFF palette of all 256 entries.
  void WriteRiffPalette(std::FILE* out) const;

  // One line "index = ... red = ... grn = ... blu = ..." per entry from `begin` to
  // end - 1, kept within 0 to 256. False when a line could not be written.
  bool WriteColorLines(std::FILE* out, int begin, int end) const;
  // The lines of entries 0 to count - 1 (counted from entry 0, not from first) into
  // "colors.txt" in the current directory, or into `path`. False when the file cannot
  // be created (nothing is written then) or a line could not be written.
  bool WriteColorsText() const;
  bool WriteColorsText(const char* path) const;
  // Fills paletteEntries for a palette-based display and returns them. With first 10 the
  // display's reserved colours surround the entries in use; otherwise the entries in use
  // are followed by white.
  const PaletteEntry* BuildPaletteEntries();

  const std::uint8_t (*Colors() const)[3] { return colors; }
  const std::uint16_t* Rgb555() const { return rgb555; }
  const std::uint16_t* Rgb565() const { return rgb565; }
  const std::uint8_t* Inverse555() const { return inverse555; }
  const std::uint8_t* Inverse565() const { return inverse565; }

  std::int32_t first = 0;
  std::int32_t count = 0;
  PaletteEntry paletteEntries[kPaletteSize] = {};

 private:
  void InitFromColors(const std::uint8_t colorTable[kColorTableSize], int colorCount);
  PaletteChunkStatus ReadChunk(std::FILE* in);

  PaletteChunkStatus chunkStatus_ = PaletteChunkStatus::kComplete;
};

// How LoadColorMap ended.
enum class ColorMapLoadStatus {
  kLoaded,              // read from the entry's data
  kShared,              // the map already read from that entry, with one more reference
  kNoSuchEntry,         // no entry of that name in the archive
  kCachedNotAColorMap,  // the entry holds an object of another kind
  kNoData,              // the entry has no open file, or its data cannot be reached
  kNoMemory,            // the map could not be allocated
  kIncompleteChunk,     // the chunk did not read completely: chunkStatus says why
  kChunkPastEntry,      // the chunk reaches beyond the entry's recorded size
};

const char* ColorMapLoadStatusText(ColorMapLoadStatus status);

struct ColorMapLoadReport {
  ColorMapLoadStatus status = ColorMapLoadStatus::kLoaded;
  PaletteChunkStatus chunkStatus = PaletteChunkStatus::kComplete;
};

// The map of the palette chunk held by the entry `name` (letter case ignored) of the
// program's resource archive, or null. Every load of one entry shares one map, with one
// more reference each time; the entry does not hold a reference itself. A chunk that
// does not read completely gives null, never a half-read map. `report`, when given,
// says how the load ended.
ColorMap* LoadColorMap(const char* name, ColorMapLoadReport* report = nullptr);

// The 555 and 565 words of a colour, keeping each channel's top bits.
inline std::uint16_t Rgb555Of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint16_t>(((red & 0xF8) << 7) | ((green & 0xF8) << 2) | (blue >> 3));
}
inline std::uint16_t Rgb565Of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
}

}  // namespace panomix
