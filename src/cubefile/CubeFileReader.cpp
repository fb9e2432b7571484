/*
 * Loads a cube file into memory, mapped where possible and otherwise read whole, and checks it.
 * Faults are collected as problems, and reading goes on where it can. ParseContainer reads the
 * counts and offset tables and then parses the palette chunk before every cube chunk. Each chunk
 * claims a byte range in extents_, so overlaps are caught and unused bytes can be counted. A cube
 * is walked in order: header, attributes, offset table, padding, then tile records. LZW tiles are
 * decoded into scratch_, and 8-bit palette indices are checked against the entry range learnt from
 * the palette. Problems beyond kMaxListedProblems are only counted.
 */
#include "cubefile/CubeFileReader.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "colormap/InverseTables.h"
#include "compress/Lzw.h"
#include "foundation/ByteReader.h"
#include "foundation/CheckedMath.h"
#include "foundation/FileOpen.h"
#include "platform/FileSystem.h"

namespace panomix {
namespace {

// Bits 0 to 2. Any other bit set in a cube's chunk flags is reported, but reading goes on.
constexpr std::uint16_t kKnownChunkFlags = kChunkOffsetTable | kChunkAligned | kChunkTileAttributes;
// Owner tags in extents_. Cubes use their number, which starts at 1, so -1 and 0 cannot clash with
// any cube.
constexpr int kHeaderOwner = -1;
constexpr int kPaletteOwner = 0;

using ULL = unsigned long long;

std::string OwnerName(int owner) {
  if (owner == kHeaderOwner) return "the counts and tables";
  if (owner == kPaletteOwner) return "colour map 1";
  return "cube " + std::to_string(owner);
}

// A cube place wins over the part name. Face 0 and tile -1 mean none, so cube 3, face 2, tile 5 at
// 4096 gives "cube 3, face 2, tile 5 at byte 4096".
std::string PlaceText(const char* part, int cube, int face, int tile, std::uint64_t offset) {
  std::string text;
  if (cube > 0) {
    text = "cube " + std::to_string(cube);
    if (face > 0) text += ", face " + std::to_string(face);
    if (tile >= 0) text += ", tile " + std::to_string(tile);
  } else {
    text = part != nullptr ? part : "file";
  }
  return text + " at byte " + std::to_string(offset);
}

}  // namespace

// Gives each kind a fixed lowercase name. A value outside the enum falls through to "unknown".
const char* CubeFileProblemKindName(CubeFileProblemKind kind) {
  switch (kind) {
    case CubeFileProblemKind::kCannotOpen:
      return "cannot-open";
    case CubeFileProblemKind::kTruncatedHeader:
      return "truncated-header";
    case CubeFileProblemKind::kColorMapCount:
      return "colour-map-count";
    case CubeFileProblemKind::kTablesPastEnd:
      return "tables-past-end";
    case CubeFileProblemKind::kChunkOffsetOutOfRange:
      return "chunk-offset-out-of-range";
    case CubeFileProblemKind::kCubeNotWritten:
      return "cube-not-written";
    case CubeFileProblemKind::kChunksOverlap:
      return "chunks-overlap";
    case CubeFileProblemKind::kPaletteTruncated:
      return "palette-truncated";
    case CubeFileProblemKind::kPaletteEntryRange:
      return "palette-entry-range";
    case CubeFileProblemKind::kPaletteTableLength:
      return "palette-table-length";
    case CubeFileProblemKind::kPaletteTableStream:
      return "palette-table-stream";
    case CubeFileProblemKind::kStreamLengthWord:
      return "stream-length-word";
    case CubeFileProblemKind::kCubeHeaderTruncated:
      return "cube-header-truncated";
    case CubeFileProblemKind::kUnknownChunkFlags:
      return "unknown-chunk-flags";
    case CubeFileProblemKind::kUnknownFormat:
      return "unknown-format";
    case CubeFileProblemKind::kPaddingTruncated:
      return "padding-truncated";
    case CubeFileProblemKind::kPaddingNotZero:
      return "padding-not-zero";
    case CubeFileProblemKind::kOffsetTableMismatch:
      return "offset-table-mismatch";
    case CubeFileProblemKind::kTileTruncated:
      return "tile-truncated";
    case CubeFileProblemKind::kTileSizeOutOfRange:
      return "tile-size-out-of-range";
    case CubeFileProblemKind::kFractalTileData:
      return "fractal-tile-data";
    case CubeFileProblemKind::kTileStream:
      return "tile-stream";
    case CubeFileProblemKind::kPaletteIndexRange:
      return "palette-index-range";
    case CubeFileProblemKind::kInverseTablesDisagree:
      return "inverse-tables-disagree";
    case CubeFileProblemKind::kInverseTableNotBuilt:
      return "inverse-table-not-built";
  }
  return "unknown";
}

int CubeFileFace::Resolution(int tile) const {
  // Tile t is counted by row across a grid four wide, so t = 9 is column 1, row 2.
  return TileResolution(resolutionCodes, tile % kTilesPerRow, tile / kTilesPerRow);
}

// The byte count of one tile converted to the format's pixel size; for example, 2 bytes per pixel
// at 256 gives 131072. It is 0 for a face outside 1 to 6 or a tile outside 0 to 15.
std::uint32_t CubeFileCube::ConvertedSize(int face, int tile) const {
  if (!ValidFace(face) || !ValidTile(tile)) return 0;
  const std::uint32_t r = static_cast<std::uint32_t>(faces[face - 1].Resolution(tile));
  return static_cast<std::uint32_t>(CubeFormatBytesPerPixel(format)) * r * r;
}

// Releases the mapping (its deleter unmaps it) and the owned copy before new data is read. Spans
// taken earlier from TileData must not be used after the next ReadFile or Parse.
void CubeFileReader::Reset() {
  owned_.clear();
  mapped_.reset();
  bytes_ = {};
  problems_.clear();
  unlistedProblems_ = 0;
  mapCount_ = 0;
  cubeCount_ = 0;
  tablesEnd_ = 0;
  mapOffsets_.clear();
  cubeOffsets_.clear();
  palette_ = CubeFilePalette{};
  entriesKnown_ = false;
  entriesBegin_ = 0;
  entriesEnd_ = 0;
  cubes_.clear();
  extents_.clear();
  unusedBytes_ = 0;
}

// Past kMaxListedProblems only the count grows, so a badly broken file cannot make the list grow
// without limit. vsnprintf cuts the detail at 319 characters.
void CubeFileReader::Problem(CubeFileProblemKind kind, const Place& place, const char* format,
                             ...) {
  if (problems_.size() >= kMaxListedProblems) {
    ++unlistedProblems_;
    return;
  }
  char detail[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  CubeFileProblem problem;
  problem.kind = kind;
  problem.cube = place.cube;
  problem.face = place.face;
  problem.tile = place.tile;
  problem.offset = place.offset;
  problem.text =
      PlaceText(place.part, place.cube, place.face, place.tile, place.offset) + ": " + detail;
  problems_.push_back(std::move(problem));
}

// Returns false only when the file cannot be opened, stat'ed or read. A file that can be read
// returns true even when parsing found problems, which are kept in problems_.
bool CubeFileReader::ReadFile(const std::string& path) {
  Reset();
  const Place place{"file", 0, 0, -1, 0};
  int openError = 0;
  std::FILE* file = OpenRegularFile(path.c_str(), openError);
  if (file == nullptr) {
    Problem(CubeFileProblemKind::kCannotOpen, place, "cannot open %s: %s", path.c_str(),
            OpenFailureText(openError));
    return false;
  }
  struct stat status {};
  if (::fstat(::fileno(file), &status) != 0) {
    const int error = errno;
    std::fclose(file);
    Problem(CubeFileProblemKind::kCannotOpen, place, "cannot read %s: %s", path.c_str(),
            SystemErrorText(error).c_str());
    return false;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  if (void* mapped =
          size == 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ::fileno(file), 0);
      mapped != MAP_FAILED) {
    // The handle can be closed once the file is mapped. The mapping outlives fclose and lasts as
    // long as mapped_.
    std::fclose(file);
    // The deleter captures size because munmap needs the mapped length.
    mapped_.reset(mapped, [size](const void* at) { ::munmap(const_cast<void*>(at), size); });
    bytes_ = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapped), size);
    ParseContainer();
    return true;
  }
  // A file that cannot be mapped (an empty one, or a file system without mappings) is read.
  std::vector<std::uint8_t> bytes(size);
  const std::size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  // errno is taken right after fread so that fclose cannot overwrite it before it is reported.
  const int error = errno;
  std::fclose(file);
  if (read != bytes.size()) {
    Problem(CubeFileProblemKind::kCannotOpen, place, "cannot read %s: %s", path.c_str(),
            SystemErrorText(error).c_str());
    return false;
  }
  owned_ = std::move(bytes);
  // bytes_ views owned_, so owned_ must stay unchanged while bytes_ is in use.
  bytes_ = owned_;
  ParseContainer();
  return true;
}

// The caller's bytes are viewed, not copied. They must outlive every use of this reader's results,
// TileData included.
void CubeFileReader::Parse(std::span<const std::uint8_t> bytes) {
  Reset();
  bytes_ = bytes;
  ParseContainer();
}

// Binary search by cube number. Returns null for a cube whose chunk was never parsed, for example
// one with a table entry of 0 or a rejected offset.
const CubeFileCube* CubeFileReader::FindCube(int number) const {
  // Cubes are kept in table order, so their numbers rise.
  auto it = std::lower_bound(cubes_.begin(), cubes_.end(), number,
                             [](const CubeFileCube& c, int n) { return c.number < n; });
  return it != cubes_.end() && it->number == number ? &*it : nullptr;
}

void CubeFileReader::ParseContainer() {
  const std::uint64_t size = bytes_.size();
  ContainerCounts counts;
  const bool countsRead = ReadContainerCounts(bytes_, counts);
  mapCount_ = counts.colorMaps;
  cubeCount_ = counts.cubes;
  if (!countsRead) {
    Problem(CubeFileProblemKind::kTruncatedHeader, {"header", 0, 0, -1, 0},
            "the file holds %llu bytes, fewer than the 8 bytes of its two counts",
            static_cast<ULL>(size));
    // Nothing could be given an owner, so the whole file counts as unused.
    unusedBytes_ = size;
    return;
  }
  if (!counts.OneColorMap()) {
    Problem(CubeFileProblemKind::kColorMapCount, {"header", 0, 0, -1, 0},
            "the file counts %u colour maps; a cube file holds exactly 1", mapCount_);
  }
  // Computed in 64 bits from 32-bit counts, so huge counts cannot wrap; they simply fail
  // TablesFit.
  tablesEnd_ = counts.TablesEnd();
  if (!counts.TablesFit(size)) {
    Problem(CubeFileProblemKind::kTablesPastEnd, {"header", 0, 0, -1, kContainerCountsSize},
            "the tables of %u colour maps and %u cubes end at byte %llu, past the end of the "
            "file (%llu bytes)",
            mapCount_, cubeCount_, static_cast<ULL>(tablesEnd_), static_cast<ULL>(size));
    // Only the 8 count bytes are known to be in use.
    unusedBytes_ = size - kContainerCountsSize;
    return;
  }
  // Both tables fit in the file, so they are no larger than it.
  ByteReader in(bytes_.subspan(kContainerCountsSize));
  // Sized from the declared count, so a file that counts several colour maps still has all their
  // offsets read, though only the first map is parsed.
  mapOffsets_.resize(mapCount_);
  // These reads cannot run short, because TablesFit placed both tables inside the file.
  for (std::uint32_t& offset : mapOffsets_)
    in.ReadU32(offset);
  cubeOffsets_.resize(cubeCount_);
  for (std::uint32_t& offset : cubeOffsets_)
    in.ReadU32(offset);
  // The counts and both tables are the first claimed part, so no chunk offset can be accepted
  // inside them.
  extents_.emplace(0, Extent{tablesEnd_, kHeaderOwner});

  // The first map's table entry lies at byte 8, and that is where a bad offset is reported.
  if (mapCount_ >= 1) ParsePalette(mapOffsets_[0], kContainerCountsSize);
  // The cube table starts after as many map offsets as the file declares, not after the expected
  // single one.
  const std::uint64_t cubeTable = kContainerCountsSize + 4ull * mapCount_;
  for (std::uint32_t i = 0; i < cubeCount_;) {
    if (cubeOffsets_[i] != 0) {
      // Cubes are numbered from 1, and entry i lies at cubeTable + 4i. For example, with one map,
      // cube 3's entry is at 12 + 8 = 20.
      ParseCube(static_cast<int>(i + 1), cubeOffsets_[i], cubeTable + 4ull * i);
      ++i;
      continue;
    }
    // A build that stopped leaves the entries of the cube it failed on and of all later
    // ones at 0: one problem for each such run.
    std::uint32_t last = i;
    // Extends the run while later entries are also 0. For example, entries 0, 0, 5000 give one
    // problem for cubes 1 to 2.
    while (last + 1 < cubeCount_ && cubeOffsets_[last + 1] == 0)
      ++last;
    const Place place{nullptr, static_cast<int>(i + 1), 0, -1, cubeTable + 4ull * i};
    if (last == i) {
      Problem(CubeFileProblemKind::kCubeNotWritten, place,
              "its cube table entry is 0: the chunk was never written");
    } else {
      Problem(CubeFileProblemKind::kCubeNotWritten, place,
              "the cube table entries of cubes %u to %u are 0: their chunks were never written",
              i + 1, last + 1);
    }
    i = last + 1;
  }

  std::uint64_t used = 0;
  // Sums the lengths of all recorded parts; what remains of the file is counted as unused.
  for (const auto& [begin, extent] : extents_)
    used += extent.end - begin;
  unusedBytes_ = size - used;
}

// A chunk offset is read from a table entry at `entryAt`; a bad one is reported there.
bool CubeFileReader::ChunkOffsetInRange(std::uint64_t offset, Place place, std::uint64_t entryAt) {
  const std::uint64_t size = bytes_.size();
  // The test needs only the counts, so a temporary ContainerCounts is built from the stored ones.
  if (ContainerCounts{mapCount_, cubeCount_}.ChunkOffsetInFile(offset, size)) return true;
  place.offset = entryAt;
  if (offset < tablesEnd_) {
    Problem(CubeFileProblemKind::kChunkOffsetOutOfRange, place,
            "the chunk offset %llu lies inside the counts and tables, which end at byte %llu",
            static_cast<ULL>(offset), static_cast<ULL>(tablesEnd_));
  } else {
    Problem(CubeFileProblemKind::kChunkOffsetOutOfRange, place,
            "the chunk offset %llu lies at or past the end of the file (%llu bytes)",
            static_cast<ULL>(offset), static_cast<ULL>(size));
  }
  return false;
}

// A chunk must not begin inside a part already taken, nor share the bytes of its fixed
// header with one; otherwise one part of the file would be read as two things.
bool CubeFileReader::ClaimExtent(std::uint64_t begin, std::uint64_t end, int owner,
                                 const Place& place) {
  // upper_bound finds the first part that starts after begin. The part before it, if there is one,
  // is the only earlier part that could still cover begin.
  auto next = extents_.upper_bound(begin);
  if (next != extents_.begin()) {
    const auto previous = std::prev(next);
    if (previous->second.end > begin) {
      Problem(CubeFileProblemKind::kChunksOverlap, place,
              "the chunk of %s begins inside %s (bytes %llu to %llu)", OwnerName(owner).c_str(),
              OwnerName(previous->second.owner).c_str(), static_cast<ULL>(previous->first),
              static_cast<ULL>(previous->second.end - 1));
      return false;
    }
  }
  // Callers claim only the fixed header, clipped to the file. A later part starting inside the
  // header is rejected here, while one starting inside the chunk's body is handled by
  // RecordExtent.
  if (next != extents_.end() && next->first < end) {
    Problem(CubeFileProblemKind::kChunksOverlap, place,
            "the chunk of %s runs into %s, which begins at byte %llu", OwnerName(owner).c_str(),
            OwnerName(next->second.owner).c_str(), static_cast<ULL>(next->first));
    return false;
  }
  return true;
}

// Takes [begin, end) for `owner`; a chunk that runs into a later part is reported and
// keeps only the bytes before that part.
void CubeFileReader::RecordExtent(std::uint64_t begin, std::uint64_t end, int owner,
                                  const Place& place) {
  const auto next = extents_.upper_bound(begin);
  if (next != extents_.end() && next->first < end) {
    Problem(CubeFileProblemKind::kChunksOverlap, place,
            "the chunk of %s runs into %s, which begins at byte %llu", OwnerName(owner).c_str(),
            OwnerName(next->second.owner).c_str(), static_cast<ULL>(next->first));
    // Trimming stops a recorded part from covering the next one. For example, a cube read to 9000
    // with the next chunk at 8192 ends at 8192.
    end = next->first;
  }
  // emplace does nothing when a part already begins at begin.
  extents_.emplace(begin, Extent{end, owner});
}

// Decodes the whole stream into dst, which must hold size bytes, to prove that it expands to
// exactly size. Only then is the stream's length word compared with its stored length.
bool CubeFileReader::CheckStream(std::uint8_t* dst, std::span<const std::uint8_t> stream,
                                 std::uint32_t size, CubeFileProblemKind kind, const Place& place,
                                 const char* what) {
  const LzwDecodeResult result = LzwDecode(dst, stream.data(), size, stream.size());
  if (!result.Ok()) {
    Problem(kind, place, "%s: its LZW stream of %zu bytes does not expand to %u bytes (%s)", what,
            stream.size(), size, LzwDecodeStatusName(result.status));
    return false;
  }
  // The decoder reads only as far as the length word says; bytes after that belong to
  // nothing.
  const std::uint32_t lengthWord = LoadLE32(stream.data());
  if (lengthWord != stream.size()) {
    Problem(CubeFileProblemKind::kStreamLengthWord, place,
            "%s: its LZW stream's length word says %u bytes, but %zu are stored", what, lengthWord,
            stream.size());
    return false;
  }
  return true;
}

void CubeFileReader::ParsePalette(std::uint64_t offset, std::uint64_t entryAt) {
  const std::uint64_t size = bytes_.size();
  const Place place{"colour map 1", 0, 0, -1, offset};
  // Set even when the offset is rejected, so palette_ still shows where the table pointed.
  palette_.offset = offset;
  if (!ChunkOffsetInRange(offset, place, entryAt) ||
      !ClaimExtent(offset, std::min(offset + kPaletteChunkHeaderSize, size), kPaletteOwner,
                   place)) {
    return;
  }
  ByteReader in(bytes_);
  in.Seek(offset);
  // Kept on the heap rather than the stack, and needed only for the cell check below.
  auto tables = std::make_unique<PaletteTables>();
  const PaletteChunkRead read = ReadPaletteChunk(in, *tables);
  // present tells only that the chunk's header could be read; whether each table is sound is in
  // tables[k].
  palette_.present = read.headerRead;
  palette_.first = read.first;
  palette_.count = read.count;
  palette_.compressedFlag = read.compressedFlag;
  for (int k = 0; k < 3; ++k)
    palette_.tables[k] = read.tables[k];
  // The colours are copied only when the colour table read soundly; otherwise palette_.colors
  // keeps its reset values.
  palette_.colorsUsable = read.tables[0].sound;
  if (palette_.colorsUsable) std::memcpy(palette_.colors, tables->colors, sizeof palette_.colors);
  palette_.end = read.end;
  for (const PaletteChunkProblem& problem : read.problems)
    PaletteProblem(problem, read);
  // Recorded even for a faulty chunk, up to where reading stopped, so its bytes are not counted as
  // unused.
  RecordExtent(offset, palette_.end, kPaletteOwner, place);
  const bool entriesInRange = std::none_of(
      read.problems.begin(), read.problems.end(),
      [](const PaletteChunkProblem& p) { return p.fault == PaletteChunkFault::kEntryRange; });
  // Without a sound entry range, entriesKnown_ stays false and the index checks of 8-bit tiles are
  // skipped.
  if (!read.headerRead || !entriesInRange) return;
  // Within 0 to 255, as the entry range was found sound.
  entriesKnown_ = true;
  entriesBegin_ = read.first;
  // The end is exclusive: first 16 with count 32 allows entries 16 to 47.
  entriesEnd_ = read.first + read.count;
  // Cells are compared only when all three tables were read, since the check needs both inverse
  // tables whole.
  if (read.Complete()) CheckInverseTableCells(*tables);
}

// Where cell `cell` of inverse table `table` (1: 555, 2: 565) lies in the file: its own
// byte when the table is stored whole, otherwise the start of the table's stream.
std::uint64_t CubeFileReader::CellOffset(int table, int cell) const {
  // With the compressed flag set, each table is preceded by a 4-byte stored length. For example,
  // cell 0x0100 of table 2, stored whole, lies at offset + header + 4 + len0 + 4 + len1 + 4 + 256.
  const bool lengths = palette_.compressedFlag != 0;
  std::uint64_t at = palette_.offset + kPaletteChunkHeaderSize;
  for (int k = 0; k < table; ++k)
    at += (lengths ? 4 : 0) + palette_.tables[k].storedLength;
  at += lengths ? 4 : 0;
  // An LZW table has no byte for each cell, so the start of its stream stands for every cell in
  // it.
  return palette_.tables[table].lzw ? at : at + static_cast<std::uint64_t>(cell);
}

void CubeFileReader::CheckInverseTableCells(const PaletteTables& tables) {
  const InverseTableCheck check = CheckInverseTables(tables, entriesBegin_, entriesEnd_);
  // Only the first disagreeing cell is named; the count covers the rest.
  if (check.disagreeing > 0) {
    const InverseTableCell& c = check.firstDisagreeing;
    Problem(CubeFileProblemKind::kInverseTablesDisagree,
            {"colour map 1", 0, 0, -1, CellOffset(2, c.cell)},
            "565 cell 0x%04X names entry %d, but 555 cell 0x%04X of the same colour names entry "
            "%d (%zu of the 32768 565 cells of even green disagree)",
            c.cell, c.entry, c.otherCell, c.otherEntry, check.disagreeing);
  }
  if (check.notAsBuilt > 0) {
    const InverseTableCell& c = check.firstNotAsBuilt;
    Problem(CubeFileProblemKind::kInverseTableNotBuilt,
            {"colour map 1", 0, 0, -1, CellOffset(c.table == 555 ? 1 : 2, c.cell)},
            "%d cell 0x%04X names entry %d, but the build gives its colour entry %d, the nearest "
            "of those in use (%d to %d); %zu %s of the two tables differ",
            c.table, c.cell, c.entry, c.otherEntry, entriesBegin_, entriesEnd_ - 1,
            check.notAsBuilt, check.notAsBuilt == 1 ? "cell" : "cells");
  }
}

void CubeFileReader::CheckPaletteIndices(const CubeFileCube& cube, int face, int tile,
                                         std::span<const std::uint8_t> indices, bool raw) {
  // Without a known entry range, or with no pixels, nothing can be checked.
  if (!entriesKnown_ || indices.empty()) return;
  // The bounds first, in a loop that vectorises; most tiles stop here.
  std::uint8_t low = 255, high = 0;
  for (const std::uint8_t index : indices) {
    low = std::min(low, index);
    high = std::max(high, index);
  }
  // Quick accept: when both the minimum and the maximum lie in [entriesBegin_, entriesEnd_), every
  // index does.
  if (low >= entriesBegin_ && high < entriesEnd_) return;
  std::size_t outside = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (indices[i] >= entriesBegin_ && indices[i] < entriesEnd_) continue;
    // The post-increment records the position of the first out-of-range index only.
    if (outside++ == 0) first = i;
  }
  if (outside == 0) return;
  const CubeFileTile& record = cube.faces[face - 1].tiles[tile];
  // Pixel i lies at column i % r and row i / r; for example, at r = 64, index 130 is pixel (2, 2).
  const std::size_t r = static_cast<std::size_t>(cube.faces[face - 1].Resolution(tile));
  // For a raw tile the offending byte's file position is exact. A decoded LZW tile has no position
  // for each pixel, so the start of its data is given instead.
  const std::uint64_t at = record.dataOffset + (raw ? first : 0);
  Problem(CubeFileProblemKind::kPaletteIndexRange, {nullptr, cube.number, face, tile, at},
          "pixel (%zu, %zu) names entry %u, outside the colour map's entries in use (%d to %d); "
          "%zu of the tile's %zu pixels do",
          first % r, first / r, indices[first], entriesBegin_, entriesEnd_ - 1, outside,
          indices.size());
}

// The palette chunk reader's fault as a problem of the file, with its place.
void CubeFileReader::PaletteProblem(const PaletteChunkProblem& problem,
                                    const PaletteChunkRead& read) {
  const Place at{"colour map 1", 0, 0, -1, problem.at};
  // A fault not tied to one table carries table -1, and its name is left empty.
  const char* name = problem.table >= 0 ? read.tables[problem.table].name : "";
  switch (problem.fault) {
    case PaletteChunkFault::kHeaderTruncated:
      Problem(CubeFileProblemKind::kPaletteTruncated, at,
              "the file ends at byte %llu, inside the chunk's 12-byte header",
              static_cast<ULL>(bytes_.size()));
      return;
    case PaletteChunkFault::kLengthTruncated:
      Problem(CubeFileProblemKind::kPaletteTruncated, at,
              "the file ends before the stored length of table %s", name);
      return;
    case PaletteChunkFault::kTableTooLong:
      Problem(CubeFileProblemKind::kPaletteTableLength, at,
              "table %s is stored in %u bytes, more than the %u bytes of the table itself", name,
              problem.storedLength, read.tables[problem.table].size);
      return;
    case PaletteChunkFault::kTableTruncated:
      Problem(CubeFileProblemKind::kPaletteTruncated, at,
              "the %u stored bytes of table %s run past the end of the file (%llu bytes)",
              problem.storedLength, name, static_cast<ULL>(bytes_.size()));
      return;
    case PaletteChunkFault::kTableStream:
      Problem(CubeFileProblemKind::kPaletteTableStream, at,
              "table %s: its LZW stream of %zu bytes does not expand to %u bytes (%s)", name,
              problem.streamBytes, read.tables[problem.table].size,
              LzwDecodeStatusName(problem.decodeStatus));
      return;
    case PaletteChunkFault::kStreamLengthWord:
      Problem(CubeFileProblemKind::kStreamLengthWord, at,
              "table %s: its LZW stream's length word says %u bytes, but %zu are stored", name,
              problem.lengthWord, problem.streamBytes);
      return;
    case PaletteChunkFault::kEntryRange:
      Problem(CubeFileProblemKind::kPaletteEntryRange, at,
              "first %d and count %d name entries outside 0 to 255", read.first, read.count);
      return;
  }
}

// A rejected offset or an overlapping header leaves the cube out of cubes_, so FindCube returns
// null for it.
void CubeFileReader::ParseCube(int number, std::uint64_t offset, std::uint64_t entryAt) {
  const std::uint64_t size = bytes_.size();
  const Place place{nullptr, number, 0, -1, offset};
  if (!ChunkOffsetInRange(offset, place, entryAt) ||
      !ClaimExtent(offset, std::min(offset + kCubeChunkHeaderSize, size), number, place)) {
    return;
  }
  ByteReader in(bytes_);
  in.Seek(offset);
  CubeFileCube cube;
  cube.number = number;
  cube.offset = offset;
  if (!ReadCubeHeader(cube, in)) {
    Problem(CubeFileProblemKind::kCubeHeaderTruncated, place,
            "the file ends at byte %llu, inside the chunk's 80-byte header",
            static_cast<ULL>(size));
    // The chunk is taken to run to the end of the file, so those bytes are not counted as unused.
    // The cube is not added to cubes_.
    RecordExtent(offset, size, number, place);
    return;
  }
  ReadChunkBody(cube, in);
  // Where reading stopped: the end of the last record, or of the last part that could be
  // read when something stopped the walk.
  cube.end = in.Position();
  RecordExtent(offset, cube.end, number, place);
  // cubes_ stays sorted by number because ParseContainer visits the table in order, and FindCube
  // relies on that order.
  cubes_.push_back(std::move(cube));
}

bool CubeFileReader::ReadCubeHeader(CubeFileCube& cube, ByteReader& in) {
  // The && chain stops at the first failed read. The fields are format, flags, default attribute,
  // six masks, six resolution words and three vectors: 4 + 2 + 2 + 12 + 24 + 36 = 80 bytes.
  bool ok = in.ReadI32(cube.format) && in.ReadU16(cube.chunkFlags) &&
            in.ReadU16(cube.defaultTileAttribute);
  for (CubeFileFace& face : cube.faces)
    ok = ok && in.ReadU16(face.tileMask);
  for (CubeFileFace& face : cube.faces)
    ok = ok && in.ReadU32(face.resolutionCodes);
  for (Vector3* v : {&cube.cameraPosition, &cube.cameraOrientation, &cube.cameraUp}) {
    ok = ok && in.ReadFloat(v->x) && in.ReadFloat(v->y) && in.ReadFloat(v->z);
  }
  return ok;
}

// Everything after the 80-byte header: tile attributes, the tile offset table, padding
// and the tile records. Whatever stops the walk leaves the tiles after it unreadable.
void CubeFileReader::ReadChunkBody(CubeFileCube& cube, ByteReader& in) {
  const Place place{nullptr, cube.number, 0, -1, cube.offset};
  for (CubeFileFace& face : cube.faces) {
    for (int t = 0; t < kTilesPerFace; ++t) {
      // Every tile starts with the default attribute, which stored attributes overwrite when their
      // flag is set. Each stored tile counts as unreadable until its record has been checked.
      face.tileAttribute[t] = cube.defaultTileAttribute;
      if (face.Stored(t)) face.tiles[t].encoding = TileEncoding::kUnreadable;
    }
  }
  // Unknown bits are reported at the flags field, byte 4 of the chunk, but do not stop the walk.
  if (cube.chunkFlags & ~kKnownChunkFlags) {
    Problem(CubeFileProblemKind::kUnknownChunkFlags, {nullptr, cube.number, 0, -1, cube.offset + 4},
            "chunk flags 0x%04X set bits other than 0 (tile offset table), 1 (alignment) and 2 "
            "(tile attributes)",
            cube.chunkFlags);
  }
  if ((cube.chunkFlags & kChunkTileAttributes) && !ReadTileAttributes(cube, in)) return;
  // One entry for each tile of the cube, 6 x 16 = 96, whether or not the tile is stored.
  std::uint32_t table[kTilesPerCube] = {};
  // The table's position is kept so that a mismatching entry can be reported at its own byte.
  const std::uint64_t tableAt = in.Position();
  const bool hasTable = cube.chunkFlags & kChunkOffsetTable;
  if (hasTable && !ReadOffsetTable(cube, in, table)) return;
  if ((cube.chunkFlags & kChunkAligned) && !SkipPadding(cube, 0, -1, in)) return;
  // An unknown format gives no tile size, so the records cannot be walked and stay unreadable.
  if (CubeFormatBytesPerPixel(cube.format) == 0) {
    Problem(CubeFileProblemKind::kUnknownFormat, place,
            "format code %d is not a storage format (1 to 15), so its tile records cannot be "
            "read",
            cube.format);
    return;
  }
  // Null when the chunk has no table, which turns off the offset comparison.
  ReadTiles(cube, in, hasTable ? table : nullptr, tableAt);
}

bool CubeFileReader::ReadTileAttributes(CubeFileCube& cube, ByteReader& in) {
  for (CubeFileFace& face : cube.faces) {
    for (std::uint16_t& attribute : face.tileAttribute) {
      if (!in.ReadU16(attribute)) {
        Problem(CubeFileProblemKind::kCubeHeaderTruncated,
                {nullptr, cube.number, 0, -1, cube.offset},
                "the file ends at byte %llu, inside the chunk's tile attributes",
                static_cast<ULL>(bytes_.size()));
        return false;
      }
    }
  }
  return true;
}

bool CubeFileReader::ReadOffsetTable(const CubeFileCube& cube, ByteReader& in,
                                     std::uint32_t (&table)[kTilesPerCube]) {
  for (std::uint32_t& entry : table) {
    if (!in.ReadU32(entry)) {
      Problem(CubeFileProblemKind::kCubeHeaderTruncated, {nullptr, cube.number, 0, -1, cube.offset},
              "the file ends at byte %llu, inside the chunk's tile offset table",
              static_cast<ULL>(bytes_.size()));
      return false;
    }
  }
  return true;
}

namespace {

// Entries of the tile offset table that disagree with where the records begin: the first
// is reported, with how many there were.
struct OffsetMismatches {
  int count = 0;
  int cube = 0, face = 0, tile = 0;
  std::uint64_t entryAt = 0;
  std::uint32_t entry = 0;
  std::uint64_t record = 0;

  void Note(std::uint32_t tableEntry, std::uint64_t recordOffset, int cubeNumber, int f, int t,
            std::uint64_t at) {
    // Every disagreeing entry is counted but only the first is kept: the post-increment makes
    // count > 0 true from the second one on.
    if (tableEntry == recordOffset || count++ > 0) return;
    cube = cubeNumber, face = f, tile = t;
    entryAt = at, entry = tableEntry, record = recordOffset;
  }
};

}  // namespace

void CubeFileReader::ReadTiles(CubeFileCube& cube, ByteReader& in, const std::uint32_t* table,
                               std::uint64_t tableAt) {
  OffsetMismatches mismatches;
  bool walked = true;
  for (int f = 0; f < kFacesPerCube && walked; ++f) {
    for (int t = 0; t < kTilesPerFace && walked; ++t) {
      CubeFileTile& tile = cube.faces[f].tiles[t];
      // Every tile, stored or not, gets the current position. An unstored tile's recordOffset is
      // therefore the start of the next record, and its table entry is compared against that.
      tile.recordOffset = in.Position();
      const int index = f * kTilesPerFace + t;
      if (table != nullptr) {
        mismatches.Note(table[index], tile.recordOffset, cube.number, f + 1, t,
                        tableAt + 4ull * index);
      }
      // A failed record ends both loops. Tiles after it keep the unreadable encoding.
      if (cube.faces[f].Stored(t)) walked = ReadTileRecord(cube, f, t, in);
    }
  }
  // True only when the record of every stored tile was walked.
  cube.tilesRead = walked;
  if (mismatches.count == 0) return;
  Problem(CubeFileProblemKind::kOffsetTableMismatch,
          {nullptr, mismatches.cube, mismatches.face, mismatches.tile, mismatches.entryAt},
          "the tile offset table says %u, but the record begins at byte %llu (%d of the "
          "entries read disagree)",
          mismatches.entry, static_cast<ULL>(mismatches.record), mismatches.count);
}

bool CubeFileReader::ReadTileSizeWord(const CubeFileCube& cube, int f, int t, ByteReader& in,
                                      std::uint32_t& stored) {
  const CubeFileTile& tile = cube.faces[f].tiles[t];
  const Place place{nullptr, cube.number, f + 1, t, tile.recordOffset};
  const std::uint32_t converted = cube.ConvertedSize(f + 1, t);
  const int r = cube.faces[f].Resolution(t);
  // Read as signed so that a negative word can be told apart and rejected.
  std::int32_t word = 0;
  if (!in.ReadI32(word)) {
    Problem(CubeFileProblemKind::kTileTruncated, place,
            "the file ends at byte %llu, inside the record's size word",
            static_cast<ULL>(bytes_.size()));
    return false;
  }
  // Fractal tiles hold no data. A nonzero size is reported, but a positive one is still skipped
  // over so later records stay in step. A negative one stops the walk.
  if (cube.format == kFormatCompressedFractalFIF) {
    if (word != 0) {
      Problem(CubeFileProblemKind::kFractalTileData, place,
              "the record's size word is %d, but %s tiles hold no data", word,
              CubeFormatName(cube.format));
    }
    if (word < 0) return false;
  } else if (word < 0 || static_cast<std::uint32_t>(word) > converted) {
    Problem(CubeFileProblemKind::kTileSizeOutOfRange, place,
            "the record's size word is %d, outside 0 to %u (the converted %dx%d tile)", word,
            converted, r, r);
    return false;
  }
  stored = static_cast<std::uint32_t>(word);
  return true;
}

bool CubeFileReader::ReadTileRecord(CubeFileCube& cube, int f, int t, ByteReader& in) {
  CubeFileTile& tile = cube.faces[f].tiles[t];
  const Place place{nullptr, cube.number, f + 1, t, tile.recordOffset};
  // Formats without a size word store exactly the converted size.
  const bool sized = RecordCarriesSize(cube.format);
  const std::uint32_t converted = cube.ConvertedSize(f + 1, t);
  std::uint32_t stored = converted;
  if (sized && !ReadTileSizeWord(cube, f, t, in, stored)) return false;
  tile.dataOffset = in.Position();
  tile.storedSize = stored;
  std::span<const std::uint8_t> data;
  if (!in.ReadSpan(stored, data)) {
    Problem(CubeFileProblemKind::kTileTruncated, place,
            "the record's %u bytes of tile data run past the end of the file (%llu bytes)", stored,
            static_cast<ULL>(bytes_.size()));
    return false;
  }
  CheckTileData(cube, f, t, data);
  // In an aligned chunk, every record is followed by padding up to the next multiple of 2048.
  return !(cube.chunkFlags & kChunkAligned) || SkipPadding(cube, f + 1, t, in);
}

void CubeFileReader::CheckTileData(CubeFileCube& cube, int f, int t,
                                   std::span<const std::uint8_t> data) {
  CubeFileTile& tile = cube.faces[f].tiles[t];
  const Place place{nullptr, cube.number, f + 1, t, tile.recordOffset};
  const std::uint32_t converted = cube.ConvertedSize(f + 1, t);
  const int r = cube.faces[f].Resolution(t);
  if (cube.format == kFormatCompressedFractalFIF) {
    // A fractal tile is sound only when its size word was 0.
    tile.encoding = TileEncoding::kNoPixels;
    tile.sound = tile.storedSize == 0;
  } else if (RecordCarriesSize(cube.format) && tile.storedSize < converted) {
    tile.encoding = TileEncoding::kLzw;
    // At most 512 x 512 pixels of 4 bytes, and only for a record that is there.
    scratch_.resize(converted);
    char what[48];
    std::snprintf(what, sizeof what, "the %dx%d tile", r, r);
    tile.sound = CheckStream(scratch_.data(), data, converted, CubeFileProblemKind::kTileStream,
                             place, what);
  } else {
    tile.encoding = TileEncoding::kRaw;
    tile.sound = true;
  }
  // The index check needs the pixels: the raw data itself, or scratch_ as just decoded, which then
  // holds exactly converted bytes.
  if (tile.sound && CubeFormatLayout(cube.format) == kLayoutPal8) {
    const bool raw = tile.encoding == TileEncoding::kRaw;
    CheckPaletteIndices(cube, f + 1, t, raw ? data : std::span<const std::uint8_t>(scratch_), raw);
  }
}

// Position 4096 needs no padding. At 4100, 2044 bytes must follow and all must be zero.
bool CubeFileReader::SkipPadding(const CubeFileCube& cube, int face, int tile, ByteReader& in) {
  const std::uint64_t at = in.Position();
  const std::uint64_t remainder = at % kChunkAlignment;
  if (remainder == 0) return true;
  const std::uint64_t length = kChunkAlignment - remainder;
  std::span<const std::uint8_t> padding;
  if (!in.ReadSpan(length, padding)) {
    Problem(CubeFileProblemKind::kPaddingTruncated, {nullptr, cube.number, face, tile, at},
            "%llu bytes of alignment padding run past the end of the file (%llu bytes)",
            static_cast<ULL>(length), static_cast<ULL>(bytes_.size()));
    return false;
  }
  const auto nonZero =
      std::find_if(padding.begin(), padding.end(), [](std::uint8_t b) { return b != 0; });
  // Padding that is not zero is reported at its first such byte, but does not stop the walk.
  if (nonZero != padding.end()) {
    const std::uint64_t where = at + static_cast<std::uint64_t>(nonZero - padding.begin());
    Problem(CubeFileProblemKind::kPaddingNotZero, {nullptr, cube.number, face, tile, where},
            "alignment padding holds the byte 0x%02X instead of zeros", *nonZero);
  }
  return true;
}

std::span<const std::uint8_t> CubeFileReader::TileData(const CubeFileTile& tile) const {
  // Returns an empty span for a tile without pixels or one whose range lies outside the bytes. The
  // size test uses a subtraction so that dataOffset + storedSize cannot overflow.
  if (!tile.HasPixels() || tile.dataOffset > bytes_.size() ||
      tile.storedSize > bytes_.size() - tile.dataOffset) {
    return {};
  }
  return bytes_.subspan(tile.dataOffset, tile.storedSize);
}

}  // namespace panomix
