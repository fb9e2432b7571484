/*
 * Writes palette chunks through WriteChunk, raw and compressed, and reads them back through the
 * ColorMap constructor tagged FromPaletteChunk, whose outcome ChunkStatus reports. A chunk is
 * three little-endian words (first entry, count, compress flag), then the colour table and the
 * 15-bit and 16-bit inverse tables. In a compressed chunk, each table is preceded by its stored
 * length. Damaged chunks are made by editing the bytes of a good one, so each case changes one
 * thing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "colormap/ColorMap.h"
#include "colormap/PaletteTestSupport.h"
#include "foundation/Endian.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::ChunkOf;
using test::MapPtr;
using test::SmoothMap;
using File = test::FilePtr;

// Header, 256 three-byte colours, then one byte per 555 cell and one per 565 cell.
constexpr std::size_t kRawChunkSize = 12 + 768 + 32768 + 65536;

// The bytes pass through a temporary file because the reader takes a FILE.
MapPtr ReadBack(const std::vector<std::uint8_t>& bytes) {
  File f(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  std::rewind(f.get());
  return MapPtr(new ColorMap(f.get(), FromPaletteChunk{}));
}

TEST(PaletteChunkTest, RawChunkLayout) {
  MapPtr map = SmoothMap(236, 10);
  const std::vector<std::uint8_t> bytes = ChunkOf(*map, 0);
  ASSERT_EQ(bytes.size(), kRawChunkSize);
  EXPECT_EQ(LoadLE32(&bytes[0]), 10u);
  EXPECT_EQ(LoadLE32(&bytes[4]), 236u);
  EXPECT_EQ(LoadLE32(&bytes[8]), 0u);
  EXPECT_EQ(std::memcmp(&bytes[12], map->colors, 768), 0);
  EXPECT_EQ(std::memcmp(&bytes[12 + 768], map->inverse555, 32768), 0);
  EXPECT_EQ(std::memcmp(&bytes[12 + 768 + 32768], map->inverse565, 65536), 0);
}

TEST(PaletteChunkTest, CompressedChunkStoresLengthsAndExpandsBack) {
  MapPtr map = SmoothMap(200);
  const std::vector<std::uint8_t> bytes = ChunkOf(*map, 1);
  // The third header word is the compress flag given to ChunkOf.
  EXPECT_EQ(LoadLE32(&bytes[8]), 1u);
  // Each table: a length word, then a stream (shorter) or the table itself (equal).
  std::size_t pos = 12;
  for (std::uint32_t size : {768u, 32768u, 65536u}) {
    const std::uint32_t length = LoadLE32(&bytes[pos]);
    EXPECT_LE(length, size);
    if (length < size) {
      EXPECT_EQ(LoadLE32(&bytes[pos + 4]), length);  // the stream's own length word
    }
    pos += 4 + length;
  }
  EXPECT_EQ(pos, bytes.size());
  // The smooth colour steps compress the whole chunk to under a quarter of its raw size.
  EXPECT_LT(bytes.size(), kRawChunkSize / 4);

  MapPtr back = ReadBack(bytes);
  EXPECT_EQ(back->ChunkStatus(), PaletteChunkStatus::kComplete);
  EXPECT_EQ(back->first, 0);
  EXPECT_EQ(std::memcmp(back->colors, map->colors, 200 * 3), 0);
  EXPECT_EQ(std::memcmp(back->rgb565, map->rgb565, 200 * 2), 0);
  // The reader puts the colour key behind the 200 entries.
  EXPECT_EQ(back->count, 201);
  EXPECT_EQ(back->colors[200][0], 255);
  EXPECT_EQ(back->colors[200][1], 0);
  EXPECT_EQ(back->colors[200][2], 255);
  EXPECT_EQ(back->inverse555[0x7C1F], 200);
  EXPECT_EQ(back->inverse565[0xF81F], 200);
  // Only the two key cells differ from the written tables; copying them across lets the rest
  // compare equal.
  map->inverse555[0x7C1F] = back->inverse555[0x7C1F];
  map->inverse565[0xF81F] = back->inverse565[0xF81F];
  EXPECT_EQ(std::memcmp(back->inverse555, map->inverse555, kInverse555Size), 0);
  EXPECT_EQ(std::memcmp(back->inverse565, map->inverse565, kInverse565Size), 0);
}

TEST(PaletteChunkTest, TableThatDoesNotCompressIsStoredRaw) {
  MapPtr map = SmoothMap(256);
  std::uint32_t seed = 5;
  for (auto& entry : map->colors) {
    for (auto& byte : entry) {
      seed = seed * 1664525u + 1013904223u;
      // Each byte is the top byte of one linear congruential step, so the colours have no smooth
      // run to compress.
      byte = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  const std::vector<std::uint8_t> bytes = ChunkOf(*map, 1);
  // A stored length equal to the table size, 768, means the table follows raw.
  EXPECT_EQ(LoadLE32(&bytes[12]), 768u);
  EXPECT_EQ(std::memcmp(&bytes[16], map->colors, 768), 0);
  MapPtr back = ReadBack(bytes);
  EXPECT_EQ(back->ChunkStatus(), PaletteChunkStatus::kComplete);
  EXPECT_EQ(back->count, 256);  // a full map gets no key entry
  EXPECT_EQ(std::memcmp(back->colors, map->colors, 768), 0);
}

TEST(PaletteChunkTest, DamagedChunksEndTheReadWithAReason) {
  MapPtr map = SmoothMap(100);
  const std::vector<std::uint8_t> good = ChunkOf(*map, 1);
  // Where the 15-bit inverse table's length word and stream are.
  const std::size_t inverseAt = 16 + LoadLE32(&good[12]);
  const std::uint32_t inverseLength = LoadLE32(&good[inverseAt]);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PaletteChunkStatus expected;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, PaletteChunkStatus::kShortRead});
  cases.push_back({"cut_in_a_table", std::vector<std::uint8_t>(good.begin(), good.begin() + 100),
                   PaletteChunkStatus::kShortRead});
  std::vector<std::uint8_t> tooLong = good;
  // 70000 is larger than any of the tables, the biggest being 65536, and the reader refuses it as
  // a bad length.
  StoreLE32(&tooLong[inverseAt], 70000);
  cases.push_back({"length_above_scratch", tooLong, PaletteChunkStatus::kBadTableLength});
  std::vector<std::uint8_t> badStream = good;
  ASSERT_LT(inverseLength, 32768u);
  // The stream's own length word is at inverseAt + 4, so its codes begin at inverseAt + 8; the
  // check above ensures this table was stored as a stream.
  badStream[inverseAt + 8] = 0xFF;  // the stream now starts with code 511, not a byte
  badStream[inverseAt + 9] = 0xFF;
  cases.push_back({"bad_stream", badStream, PaletteChunkStatus::kBadTableStream});
  // Stored four bytes longer than its stream's own length word says: the cube file
  // reader refuses such a table, and so does every other reader of the chunk.
  std::vector<std::uint8_t> longerThanStream(good.begin(), good.begin() + inverseAt);
  const std::vector<std::uint8_t> word = [&] {
    std::vector<std::uint8_t> w(4);
    StoreLE32(w.data(), inverseLength + 4);
    return w;
  }();
  longerThanStream.insert(longerThanStream.end(), word.begin(), word.end());
  longerThanStream.insert(longerThanStream.end(), good.begin() + inverseAt + 4,
                          good.begin() + inverseAt + 4 + inverseLength);
  // Four zero bytes fill out the longer stored length, so the 16-bit table still starts where the
  // stored lengths say.
  longerThanStream.insert(longerThanStream.end(), 4, 0);
  longerThanStream.insert(longerThanStream.end(), good.begin() + inverseAt + 4 + inverseLength,
                          good.end());
  cases.push_back(
      {"stored_longer_than_stream", longerThanStream, PaletteChunkStatus::kBadTableStream});
  std::vector<std::uint8_t> badRange = good;
  // First entry 200 with this map's 100 entries would run to entry 299.
  StoreLE32(&badRange[0], 200);
  cases.push_back({"entries_past_255", badRange, PaletteChunkStatus::kBadEntryRange});

  for (const Case& c : cases) {
    MapPtr back = ReadBack(c.bytes);
    EXPECT_EQ(back->ChunkStatus(), c.expected) << c.name;
  }
}

TEST(PaletteChunkTest, UnreadPartsStayZero) {
  MapPtr map = SmoothMap(100);
  std::vector<std::uint8_t> raw = ChunkOf(*map, 0);
  // The cut falls 10 bytes into the 15-bit inverse table, so the 16-bit table is never reached.
  raw.resize(12 + 768 + 10);
  MapPtr back = ReadBack(raw);
  EXPECT_EQ(back->ChunkStatus(), PaletteChunkStatus::kShortRead);
  for (int cell = 0; cell < kInverse565Size; ++cell)
    ASSERT_EQ(back->inverse565[cell], 0);
}

TEST(PaletteChunkTest, EntriesEndingAt255LeaveNoRoomForTheKey) {
  MapPtr map = SmoothMap(246, 10);
  MapPtr back = ReadBack(ChunkOf(*map, 0));
  EXPECT_EQ(back->ChunkStatus(), PaletteChunkStatus::kComplete);
  // 246 entries from 10 end at 255, leaving no entry for the key, so the key cell keeps its
  // written value.
  EXPECT_EQ(back->count, 246);
  EXPECT_EQ(back->inverse555[0x7C1F], map->inverse555[0x7C1F]);
}

TEST(PaletteChunkTest, ScratchBufferIsGivenBack) {
  MapPtr map = SmoothMap(50);
  // GetSize must be the same before and after a compressed write.
  const std::int32_t size = map->GetSize();
  ChunkOf(*map, 1);
  EXPECT_EQ(map->GetSize(), size);
}

}  // namespace
}  // namespace panomix
