// The cube file reader on small files written by the chunk writers themselves: what it
// reads back, and the reason and place it gives for each kind of damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "compress/Lzw.h"
#include "cubefile/Cube.h"
#include "cubefile/CubeFileReader.h"
#include "cubefile/CubeFileTestSupport.h"
#include "cubefile/TileDecoder.h"
#include "foundation/Endian.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::AddTiles;
using test::CubeHolder;
using test::kAllAt64;
using test::MakeCube;
using test::MapHolder;
using test::SixteenColors;
using test::TileBytes;
using test::WriteCubeFile;

// Joins each listed problem's text, one indented line each, for failure messages.
std::string ProblemList(const CubeFileReader& reader) {
  std::string list;
  for (const CubeFileProblem& p : reader.Problems())
    list += "\n  " + p.text;
  return list;
}

TEST(CubeFileReaderTest, ReadsBackEveryChunkOptionAndTheAttributes) {
  // Noise in a palette tile: every byte must name an entry in use.
  MapHolder map = test::SixteenColorsIn256Entries();
  // Options 0 to 3 end up in each chunk's flags word, as the chunkFlags check shows. Each is
  // crossed with and without tile attributes, and both cubes are written with the same options.
  for (int options = 0; options <= 3; ++options) {
    for (std::uint16_t flags : {0, kChunkTileAttributes}) {
      SCOPED_TRACE("options " + std::to_string(options) + ", flags " + std::to_string(flags));
      CubeHolder cube = MakeCube(kFormatCompressedLZWPal8);
      cube->flags = flags;
      // Face 1 stores tiles 0 and 1. Tile 1 is the one later compared against TileBytes built as
      // noise, and its record stays raw.
      AddTiles(*cube, 1, 0x0003, 0x0002);
      AddTiles(*cube, 3, 0x8001);
      // Face 3 tile 15 keeps 0xBEEF only when attributes are written. Otherwise the reader reports
      // the default, 7.
      cube->SetTileAttribute(3, 3, 3, 0xBEEF);
      CubeHolder second = MakeCube(kFormatUncompressed565);
      AddTiles(*second, 6, 0x0010);
      const std::vector<std::uint8_t> file =
          WriteCubeFile(*map, {{cube.get(), options}, {second.get(), options}});

      CubeFileReader reader;
      reader.Parse(file);
      ASSERT_TRUE(reader.Valid()) << ProblemList(reader);
      ASSERT_EQ(reader.Cubes().size(), 2u);
      const CubeFileCube& read = reader.Cubes()[0];
      EXPECT_EQ(read.format, kFormatCompressedLZWPal8);
      EXPECT_EQ(read.chunkFlags, options | flags);
      EXPECT_EQ(read.defaultTileAttribute, 7);
      EXPECT_EQ(read.cameraPosition.x, 1.5f);
      EXPECT_EQ(read.cameraOrientation.z, -1.0f);
      EXPECT_TRUE(read.tilesRead);
      EXPECT_EQ(read.faces[0].tileMask, 0x0003);
      EXPECT_EQ(read.faces[2].resolutionCodes, kAllAt64);
      EXPECT_EQ(read.faces[2].tileAttribute[15], flags ? 0xBEEF : 7);
      EXPECT_EQ(read.faces[0].tiles[0].encoding, TileEncoding::kLzw);
      EXPECT_EQ(read.faces[0].tiles[1].encoding, TileEncoding::kRaw);  // noise stays raw
      EXPECT_EQ(read.faces[1].tiles[0].encoding, TileEncoding::kNotStored);

      TileDecoder decoder(reader);
      std::vector<std::uint8_t> converted;
      // Each stored tile, LZW or raw, must decode to the bytes TileBytes builds for it.
      for (auto [face, tile] : {std::pair{1, 0}, {1, 1}, {3, 0}, {3, 15}}) {
        ASSERT_TRUE(decoder.DecodeConverted(read, face, tile, converted));
        EXPECT_EQ(converted,
                  TileBytes(kFormatCompressedLZWPal8, face, tile, face == 1 && tile == 1))
            << face << "/" << tile;
      }
      // Face 2 stores nothing, so decoding fails and leaves the output empty.
      EXPECT_FALSE(decoder.DecodeConverted(read, 2, 0, converted));
      EXPECT_TRUE(converted.empty());
      // Face 6 tile 4 of the 565 cube is the one tile that mask 0x0010 stores.
      ASSERT_TRUE(decoder.DecodeConverted(reader.Cubes()[1], 6, 4, converted));
      EXPECT_EQ(converted, TileBytes(kFormatUncompressed565, 6, 4, false));
      // Whatever the options, every byte belongs to some chunk, alignment padding included.
      EXPECT_EQ(reader.UnusedBytes(), 0u);
    }
  }
}

TEST(CubeFileReaderTest, PaletteChunkRawAndCompressed) {
  MapHolder map = SixteenColors();
  for (int compress : {0, 1}) {
    CubeFileReader reader;
    // With compress 0 or 1 the palette tables are written raw or as LZW streams, which the lzw
    // check below matches.
    const std::vector<std::uint8_t> file = WriteCubeFile(*map, {}, compress);
    reader.Parse(file);
    ASSERT_TRUE(reader.Valid()) << ProblemList(reader);
    const CubeFilePalette& palette = reader.Palette();
    // With no cubes, the file header is two count words and one palette offset, so the palette
    // starts at 12 and runs to the end.
    EXPECT_EQ(palette.offset, 12u);
    EXPECT_EQ(palette.end, file.size());
    EXPECT_EQ(palette.count, 16);
    EXPECT_EQ(palette.compressedFlag, static_cast<std::uint32_t>(compress));
    ASSERT_TRUE(palette.colorsUsable);
    EXPECT_EQ(std::memcmp(palette.colors, map->colors, sizeof map->colors), 0);
    for (const CubeFilePaletteTable& table : palette.tables) {
      EXPECT_TRUE(table.sound) << table.name;
      // Tables of a 16-colour map are mostly alike, so each compresses.
      EXPECT_EQ(table.lzw, compress == 1) << table.name;
    }
  }
}

TEST(CubeFileReaderTest, FractalTilesHaveRecordsButNoPixels) {
  MapHolder map = SixteenColors();
  CubeHolder cube = MakeCube(kFormatCompressedFractalFIF);
  // Mask 0x0101 stores face 2 tiles 0 and 8. Fractal records hold no pixels, so the face has no
  // image side and decoding yields nothing.
  AddTiles(*cube, 2, 0x0101);
  const std::vector<std::uint8_t> file = WriteCubeFile(*map, {{cube.get(), 0}});
  CubeFileReader reader;
  reader.Parse(file);
  ASSERT_TRUE(reader.Valid()) << ProblemList(reader);
  const CubeFileTile& tile = reader.Cubes()[0].faces[1].tiles[8];
  EXPECT_EQ(tile.encoding, TileEncoding::kNoPixels);
  EXPECT_FALSE(tile.HasPixels());
  EXPECT_EQ(FaceImageSide(reader.Cubes()[0], 2), 0);
  TileDecoder decoder(reader);
  DecodedTile decoded;
  EXPECT_EQ(decoder.DecodeTile(reader.Cubes()[0], 2, 8, decoded), TileState::kNoPixels);
  EXPECT_TRUE(decoded.rgba.empty());
}

TEST(CubeFileReaderTest, FilesThatCannotBeRead) {
  test::TempDir dir;
  CubeFileReader reader;
  // A missing path and a directory both give a single kCannotOpen problem, and the text names the
  // path.
  EXPECT_FALSE(reader.ReadFile(dir / "missing.cub"));
  ASSERT_EQ(reader.Problems().size(), 1u);
  EXPECT_EQ(reader.Problems()[0].kind, CubeFileProblemKind::kCannotOpen);
  EXPECT_NE(reader.Problems()[0].text.find("missing.cub"), std::string::npos);
  EXPECT_FALSE(reader.ReadFile(dir.Path()));
  EXPECT_EQ(reader.Problems()[0].kind, CubeFileProblemKind::kCannotOpen);

  MapHolder map = SixteenColors();
  test::WriteFile(dir / "ok.cub", WriteCubeFile(*map, {}));
  // The same reader, after two failures, reads a sound file and is valid again.
  EXPECT_TRUE(reader.ReadFile(dir / "ok.cub"));
  EXPECT_TRUE(reader.Valid()) << ProblemList(reader);
}

// ---- damage ----

// The positions of the parts of the damage fixture.
struct Layout {
  std::uint64_t palette;      // the palette chunk
  std::uint64_t colorsBytes;  // stored bytes of the colors table
  std::uint64_t cube1;      // an LZW palette cube: face 1 tiles 0 (LZW) and 1 (raw), face 2 tile 15
  std::uint64_t cube2;      // a 565 cube with offset table, alignment and attributes: face 1 tile 0
  std::uint64_t tile0Size;  // stored size of cube 1, face 1, tile 0
};

// Writes a 256-entry colour map and two cubes, then reads the chunk positions from the file
// header: the palette entry at 8 and the cube entries at 12 and 16.
std::vector<std::uint8_t> DamageFixture(Layout& layout) {
  MapHolder map = test::SixteenColorsIn256Entries();
  CubeHolder cube1 = MakeCube(kFormatCompressedLZWPal8);
  AddTiles(*cube1, 1, 0x0003, 0x0002);
  AddTiles(*cube1, 2, 0x8000);
  CubeHolder cube2 = MakeCube(kFormatUncompressed565);
  cube2->flags = kChunkTileAttributes;
  AddTiles(*cube2, 1, 0x0001);
  std::vector<std::uint8_t> file =
      WriteCubeFile(*map, {{cube1.get(), 0}, {cube2.get(), kChunkOffsetTable | kChunkAligned}});
  layout.palette = LoadLE32(&file[8]);
  layout.cube1 = LoadLE32(&file[12]);
  layout.cube2 = LoadLE32(&file[16]);
  // The palette's first table length word is 12 bytes into its chunk, and the table's stored bytes
  // follow from 16.
  layout.colorsBytes = LoadLE32(&file[layout.palette + 12]);
  // Cube 1 has neither attributes nor an offset table, so its first record's size word directly
  // follows the 80-byte header.
  layout.tile0Size = LoadLE32(&file[layout.cube1 + 80]);
  return file;
}

struct Damage {
  const char* name;
  // Changes a copy of the intact file in place, using the layout to find its target.
  std::function<void(std::vector<std::uint8_t>&, const Layout&)> apply;
  CubeFileProblemKind kind;
  int cube, face, tile;
  // A function of the layout, because most places depend on where the writer put the chunks.
  std::function<std::uint64_t(const Layout&)> offset;
  const char* words;  // a part of the problem's text
};

// The first problem of the expected one's kind must lie at its place, and its text must
// hold the expected text and name the byte where it lies.
void ExpectProblem(const CubeFileReader& reader, const CubeFileProblem& expected) {
  const auto& problems = reader.Problems();
  // Only the first problem of the expected kind is checked, so any further problems caused by the
  // same damage are allowed.
  const auto found = std::find_if(problems.begin(), problems.end(), [&](const CubeFileProblem& p) {
    return p.kind == expected.kind;
  });
  ASSERT_NE(found, problems.end())
      << CubeFileProblemKindName(expected.kind) << " missing from" << ProblemList(reader);
  EXPECT_EQ(found->cube, expected.cube);
  EXPECT_EQ(found->face, expected.face);
  EXPECT_EQ(found->tile, expected.tile);
  EXPECT_EQ(found->offset, expected.offset);
  EXPECT_NE(found->text.find(expected.text), std::string::npos) << found->text;
  // The text must also name the byte given in the problem's offset field.
  EXPECT_NE(found->text.find(" at byte " + std::to_string(found->offset) + ": "), std::string::npos)
      << found->text;
}

void Put32(std::vector<std::uint8_t>& file, std::uint64_t at, std::uint32_t value) {
  StoreLE32(&file[at], value);
}

TEST(CubeFileReaderTest, EachDamageHasItsReasonAndPlace) {
  using K = CubeFileProblemKind;
  using B = std::vector<std::uint8_t>;
  // Builds an offset that ignores the layout, for places in the file header. There the counts sit
  // at 0 and 4, the palette entry at 8 and the cube entries at 12 and 16, 20 bytes in all. So
  // offset 14 lands inside them, and a cube count of 0x40000000 runs the table past the end from
  // 8.
  const auto at = [](std::uint64_t value) { return [value](const Layout&) { return value; }; };
  // Cube 2's tile offset table follows its header (80 bytes) and attributes (192 bytes).
  const std::vector<Damage> cases = {
      {"shorter than the counts", [](B& f, const Layout&) { f.resize(5); }, K::kTruncatedHeader, 0,
       0, -1, at(0), "fewer than the 8 bytes"},
      {"two colour maps", [](B& f, const Layout&) { Put32(f, 0, 2); }, K::kColorMapCount, 0, 0, -1,
       at(0), "counts 2 colour maps"},
      {"cube count beyond the file", [](B& f, const Layout&) { Put32(f, 4, 0x40000000); },
       K::kTablesPastEnd, 0, 0, -1, at(8), "past the end of the file"},
      {"no cube written",
       [](B& f, const Layout&) {
         // With both cube entries 0, a single problem covers cubes 1 to 2 and is placed at the
         // first entry, 12.
         Put32(f, 12, 0);
         Put32(f, 16, 0);
       },
       K::kCubeNotWritten, 1, 0, -1, at(12), "cubes 1 to 2 are 0"},
      {"second cube not written", [](B& f, const Layout&) { Put32(f, 16, 0); }, K::kCubeNotWritten,
       2, 0, -1, at(16), "never written"},
      {"cube offset past the end",
       [](B& f, const Layout&) { Put32(f, 16, static_cast<std::uint32_t>(f.size())); },
       K::kChunkOffsetOutOfRange, 2, 0, -1, at(16), "at or past the end"},
      {"cube offset inside the tables", [](B& f, const Layout&) { Put32(f, 12, 14); },
       K::kChunkOffsetOutOfRange, 1, 0, -1, at(12), "inside the counts and tables"},
      {"palette offset past the end", [](B& f, const Layout&) { Put32(f, 8, 0xFFFFFFF0); },
       K::kChunkOffsetOutOfRange, 0, 0, -1, at(8), "at or past the end"},
      {"two entries, one chunk",
       [](B& f, const Layout& l) { Put32(f, 16, static_cast<std::uint32_t>(l.cube1)); },
       K::kChunksOverlap, 2, 0, -1, [](const Layout& l) { return l.cube1; },
       "begins inside cube 1"},
      {"cube inside the palette",
       [](B& f, const Layout& l) { Put32(f, 12, static_cast<std::uint32_t>(l.palette + 40)); },
       K::kChunksOverlap, 1, 0, -1, [](const Layout& l) { return l.palette + 40; },
       "begins inside colour map 1"},
      {"palette entries beyond 255", [](B& f, const Layout& l) { Put32(f, l.palette, 250); },
       K::kPaletteEntryRange, 0, 0, -1, [](const Layout& l) { return l.palette; },
       "first 250 and count 256"},
      {"palette table longer than itself",
       [](B& f, const Layout& l) { Put32(f, l.palette + 12, 769); }, K::kPaletteTableLength, 0, 0,
       -1, [](const Layout& l) { return l.palette + 12; }, "table colors is stored in 769 bytes"},
      {"palette stream damaged",
       [](B& f, const Layout& l) { std::memset(&f[l.palette + 20], 0xFF, 8); },
       K::kPaletteTableStream, 0, 0, -1, [](const Layout& l) { return l.palette + 16; },
       "table colors: its LZW stream"},
      {"file ends in the palette",
       [](B& f, const Layout& l) { f.resize(l.palette + 16 + l.colorsBytes + 100); },
       K::kPaletteTruncated, 0, 0, -1,
       [](const Layout& l) { return l.palette + 16 + l.colorsBytes + 4; },
       "table inverse555 run past the end"},
      {"unknown format", [](B& f, const Layout& l) { Put32(f, l.cube1, 99); }, K::kUnknownFormat, 1,
       0, -1, [](const Layout& l) { return l.cube1; }, "format code 99"},
      {"unknown chunk flag", [](B& f, const Layout& l) { f[l.cube1 + 4] = 0x10; },
       K::kUnknownChunkFlags, 1, 0, -1, [](const Layout& l) { return l.cube1 + 4; },
       "chunk flags 0x0010"},
      {"file ends in a cube header", [](B& f, const Layout& l) { f.resize(l.cube2 + 40); },
       K::kCubeHeaderTruncated, 2, 0, -1, [](const Layout& l) { return l.cube2; },
       "inside the chunk's 80-byte header"},
      {"file ends in the tile attributes", [](B& f, const Layout& l) { f.resize(l.cube2 + 180); },
       K::kCubeHeaderTruncated, 2, 0, -1, [](const Layout& l) { return l.cube2; },
       "tile attributes"},
      {"file ends in the tile offset table", [](B& f, const Layout& l) { f.resize(l.cube2 + 300); },
       K::kCubeHeaderTruncated, 2, 0, -1, [](const Layout& l) { return l.cube2; },
       "tile offset table"},
      {"negative size word", [](B& f, const Layout& l) { Put32(f, l.cube1 + 80, 0xFFFFFFFF); },
       K::kTileSizeOutOfRange, 1, 1, 0, [](const Layout& l) { return l.cube1 + 80; },
       "size word is -1, outside 0 to 4096"},
      {"size word above the converted tile",
       [](B& f, const Layout& l) { Put32(f, l.cube1 + 80, 4097); }, K::kTileSizeOutOfRange, 1, 1, 0,
       [](const Layout& l) { return l.cube1 + 80; }, "the converted 64x64 tile"},
      {"tile stream damaged", [](B& f, const Layout& l) { std::memset(&f[l.cube1 + 88], 0xFF, 4); },
       K::kTileStream, 1, 1, 0, [](const Layout& l) { return l.cube1 + 80; },
       "does not expand to 4096 bytes"},
      {"stream length word differs from the size word",
       [](B& f, const Layout& l) { Put32(f, l.cube1 + 84, 4); }, K::kTileStream, 1, 1, 0,
       [](const Layout& l) { return l.cube1 + 80; }, "does not expand to 4096 bytes"},
      {"file ends in a tile",
       [](B& f, const Layout& l) { f.resize(l.cube1 + 84 + l.tile0Size + 100); }, K::kTileTruncated,
       1, 1, 1, [](const Layout& l) { return l.cube1 + 84 + l.tile0Size; },
       "4096 bytes of tile data run past the end"},
      {"file ends in a size word",
       [](B& f, const Layout& l) { f.resize(l.cube1 + 84 + l.tile0Size + 2); }, K::kTileTruncated,
       1, 1, 1, [](const Layout& l) { return l.cube1 + 84 + l.tile0Size; },
       "inside the record's size word"},
      {"offset table entry moved", [](B& f, const Layout& l) { f[l.cube2 + 272 + 4 * 16] += 1; },
       K::kOffsetTableMismatch, 2, 2, 0, [](const Layout& l) { return l.cube2 + 272 + 4 * 16; },
       "1 of the entries read"},
      {"padding not zero", [](B& f, const Layout& l) { f[l.cube2 + 700] = 7; }, K::kPaddingNotZero,
       2, 0, -1, [](const Layout& l) { return l.cube2 + 700; }, "the byte 0x07"},
      {"file ends in padding", [](B& f, const Layout& l) { f.resize(l.cube2 + 700); },
       K::kPaddingTruncated, 2, 0, -1, [](const Layout& l) { return l.cube2 + 656; },
       "alignment padding run past the end"},
  };
  // Cube 1: size word at +80, LZW stream from +84 starting with its length word, codes from +88,
  // and tile 1's record at +84 + tile0Size. Cube 2: 80 header bytes, 192 attribute bytes, then 96
  // table entries from +272 to +656 (entry 16 being face 2 tile 0), then padding.
  Layout layout;
  const std::vector<std::uint8_t> intact = DamageFixture(layout);
  {
    CubeFileReader reader;
    reader.Parse(intact);
    // The untouched file must read cleanly, or every damage case below would fail for the wrong
    // reason.
    ASSERT_TRUE(reader.Valid()) << ProblemList(reader);
    // The fixture's assumptions: the first tile is an LZW stream, and cube 2 has padding
    // after its offset table that reaches beyond byte 700 of the chunk.
    ASSERT_LT(layout.tile0Size, 4096u);
    // The padding runs from cube 2's byte 656 to the next multiple of 2048. More than 100 bytes of
    // it keeps byte 700 inside, for the two padding cases.
    ASSERT_GT(2048 - (layout.cube2 + 656) % 2048, 100u);
  }
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    // Each case damages its own copy, so cases do not affect one another.
    std::vector<std::uint8_t> file = intact;
    d.apply(file, layout);
    CubeFileReader reader;
    reader.Parse(file);
    EXPECT_FALSE(reader.Valid());
    // A tile of -1 marks a problem that belongs to a header or a whole chunk rather than to one
    // tile.
    ExpectProblem(reader, {d.kind, d.cube, d.face, d.tile, d.offset(layout), d.words});
  }
}

// ---- palette damage that only the colour map's tables and the tiles' indices show ----

// Where the parts of the palette fixture lie: its tables are stored whole, so that every
// cell has a byte of its own.
struct PaletteLayout {
  // A 555 table cell is the byte at this start plus the 15-bit colour.
  std::uint64_t inverse555;
  // A 565 table cell is the byte at this start plus the 16-bit colour.
  std::uint64_t inverse565;
  std::uint64_t rawTile;  // cube 1 (Uncompressed Pal8), face 1, tile 0
  std::uint64_t lzwTile;  // cube 2 (CompressedLZWPal8), face 2, tile 3: its stream
};

// Pixel (7, 1) of the LZW tile, which `lzwIndex` replaces before it is compressed.
constexpr std::size_t kLzwPixel = 64 + 7;

// A 16-colour map, an uncompressed palette cube and an LZW palette cube, each with one
// smooth tile; `lzwIndex` (when not negative) becomes one pixel of the LZW tile.
std::vector<std::uint8_t> PaletteFixture(PaletteLayout& layout, int lzwIndex) {
  MapHolder map = SixteenColors();
  CubeHolder raw = MakeCube(kFormatUncompressedPal8);
  AddTiles(*raw, 1, 0x0001);
  CubeHolder lzw = MakeCube(kFormatCompressedLZWPal8);
  // The tile is built and encoded here, rather than through AddTiles, so that a chosen index ends
  // up inside the stream.
  std::vector<std::uint8_t> bytes = TileBytes(kFormatCompressedLZWPal8, 2, 3, false);
  if (lzwIndex >= 0) bytes[kLzwPixel] = static_cast<std::uint8_t>(lzwIndex);
  std::vector<std::uint8_t> stream(bytes.size());
  // The returned length sets how many bytes of the stream are stored as the record.
  const std::uint32_t length =
      LzwEncode(bytes.data(), stream.data(), static_cast<std::uint32_t>(bytes.size()));
  FaceTiles& face = lzw->faces[1];
  // Mask bit 3: face 2 stores tile 3 only.
  face.tileMask = 0x0008;
  face.resolutionCodes = test::kAllAt64;
  face.tileData[3] = static_cast<std::uint8_t*>(lzw->Alloc(length));
  std::memcpy(face.tileData[3], stream.data(), length);
  face.tileSize[3] = static_cast<std::int32_t>(length);
  std::vector<std::uint8_t> file =
      WriteCubeFile(*map, {{raw.get(), 0}, {lzw.get(), 0}}, /*compress=*/0);
  const std::uint64_t palette = LoadLE32(&file[8]);
  // Colors start 12 bytes into the palette chunk, and the 555 table follows kColorTableSize bytes
  // later.
  layout.inverse555 = palette + 12 + kColorTableSize;
  layout.inverse565 = layout.inverse555 + kInverse555Size;
  // The Pal8 record has no size word, so its pixels start right after the 80-byte header.
  layout.rawTile = LoadLE32(&file[12]) + 80;
  // After the cube header, the record's size word.
  layout.lzwTile = LoadLE32(&file[16]) + 80 + 4;
  return file;
}

// Cells of red 3, blue 5: green 2 of the 555 table is green 4 of the 565 table.
constexpr int kCell555 = (3 << 10) | (2 << 5) | 5;
// 565 green has one more bit, so the even green 4 lines up with 555 green 2: cell 0x1885 pairs
// with 0x0C45.
constexpr int kEvenCell565 = (3 << 11) | (4 << 5) | 5;
// Green 5 is odd and has no 555 partner, so cell 0x18A5 is held only to the nearest-entry rule.
constexpr int kOddCell565 = (3 << 11) | (5 << 5) | 5;

TEST(CubeFileReaderTest, PaletteIndicesAndInverseTablesAreHeldToTheBuildsRules) {
  using K = CubeFileProblemKind;
  using B = std::vector<std::uint8_t>;
  using L = PaletteLayout;
  struct Case {
    const char* name;
    int lzwIndex;  // the LZW tile's pixel, or -1
    std::function<void(B&, const L&)> apply;
    K kind;
    int cube, face, tile;
    std::function<std::uint64_t(const L&)> offset;
    const char* words;
    bool disagreementToo;  // whether the two tables disagree as well
  };
  const std::vector<Case> cases = {
      {"a raw tile names entry 200", -1, [](B& f, const L& l) { f[l.rawTile + 2 * 64 + 5] = 200; },
       K::kPaletteIndexRange, 1, 1, 0, [](const L& l) { return l.rawTile + 2 * 64 + 5; },
       "pixel (5, 2) names entry 200, outside the colour map's entries in use (0 to 15); 1 of",
       false},
      {"an LZW tile names entry 16", 16, [](B&, const L&) {}, K::kPaletteIndexRange, 2, 2, 3,
       [](const L& l) { return l.lzwTile; }, "pixel (7, 1) names entry 16", false},
      {"a 565 cell of even green names another entry than its 555 cell", -1,
       [](B& f, const L& l) { f[l.inverse565 + kEvenCell565] ^= 1; }, K::kInverseTablesDisagree, 0,
       0, -1, [](const L& l) { return l.inverse565 + kEvenCell565; }, "565 cell 0x1885 names entry",
       true},
      {"both cells of a colour name an entry that is not the nearest", -1,
       [](B& f, const L& l) {
         // Changing the 555 cell together with its even 565 partner keeps them agreeing. Only the
         // nearest-entry check catches this, and it reports the 555 cell.
         f[l.inverse555 + kCell555] ^= 1;
         f[l.inverse565 + kEvenCell565] ^= 1;
       },
       K::kInverseTableNotBuilt, 0, 0, -1, [](const L& l) { return l.inverse555 + kCell555; },
       "555 cell 0x0C45 names entry", false},
      {"a 565 cell of odd green names an entry that is not the nearest", -1,
       [](B& f, const L& l) { f[l.inverse565 + kOddCell565] ^= 1; }, K::kInverseTableNotBuilt, 0, 0,
       -1, [](const L& l) { return l.inverse565 + kOddCell565; }, "565 cell 0x18A5 names entry",
       false},
  };
  {
    PaletteLayout layout;
    CubeFileReader reader;
    const std::vector<std::uint8_t> intact = PaletteFixture(layout, -1);
    reader.Parse(intact);
    ASSERT_TRUE(reader.Valid()) << ProblemList(reader);
    // The tile's record must really be LZW, or the entry-16 case would not test an index found
    // through decoding.
    ASSERT_TRUE(reader.Cubes()[1].faces[1].tiles[3].encoding == TileEncoding::kLzw);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteLayout layout;
    // Each case builds a new file, because lzwIndex changes the LZW stream itself.
    std::vector<std::uint8_t> file = PaletteFixture(layout, c.lzwIndex);
    c.apply(file, layout);
    CubeFileReader reader;
    reader.Parse(file);
    ExpectProblem(reader, {c.kind, c.cube, c.face, c.tile, c.offset(layout), c.words});
    // A disagreement is expected only when a single even 565 cell changes.
    const bool disagreement =
        std::any_of(reader.Problems().begin(), reader.Problems().end(),
                    [](const CubeFileProblem& p) { return p.kind == K::kInverseTablesDisagree; });
    EXPECT_EQ(disagreement, c.disagreementToo) << ProblemList(reader);
    // A tile that names an entry out of use still has pixels to draw.
    EXPECT_TRUE(reader.Cubes()[0].faces[0].tiles[0].HasPixels());
  }
}

TEST(CubeFileReaderTest, ATileAfterAnUnreadableRecordIsUnreadable) {
  Layout layout;
  std::vector<std::uint8_t> file = DamageFixture(layout);
  // 5000 is beyond the 4096 bytes of a converted 64x64 tile, so the reader cannot step past this
  // record to any later one.
  Put32(file, layout.cube1 + 80, 5000);
  CubeFileReader reader;
  reader.Parse(file);
  const CubeFileCube* cube = reader.FindCube(1);
  ASSERT_NE(cube, nullptr);
  EXPECT_FALSE(cube->tilesRead);
  // Face 2 tile 15 lies after the bad record, so it is unreadable. Face 2 tile 0 is not in the
  // mask, so it stays kNotStored.
  EXPECT_EQ(cube->faces[1].tiles[15].encoding, TileEncoding::kUnreadable);
  EXPECT_EQ(cube->faces[1].tiles[0].encoding, TileEncoding::kNotStored);
  // Cube 2 still reads: its chunk is found through the table.
  ASSERT_NE(reader.FindCube(2), nullptr);
  EXPECT_TRUE(reader.FindCube(2)->tilesRead);
}

TEST(CubeFileReaderTest, RecordsThatOnlyTheWriterCouldGetWrong) {
  MapHolder map = SixteenColors();
  // A fractal record that holds bytes.
  CubeHolder fractal = MakeCube(kFormatCompressedFractalFIF);
  // A fractal record given 4 bytes of data, which the reader reports as kFractalTileData.
  fractal->faces[0].tileMask = 0x0001;
  fractal->faces[0].tileData[0] = static_cast<std::uint8_t*>(fractal->Alloc(4));
  std::memset(fractal->faces[0].tileData[0], 0, 4);
  fractal->faces[0].tileSize[0] = 4;
  // An LZW record one byte longer than its stream: the length word says so.
  CubeHolder padded = MakeCube(kFormatCompressedLZW565);
  AddTiles(*padded, 4, 0x0001);
  FaceTiles& tiles = padded->faces[3];
  // The stream is copied plus one trailing zero, so the size word becomes one larger than the
  // stream's own length word.
  auto* longer = static_cast<std::uint8_t*>(padded->Alloc(tiles.tileSize[0] + 1u));
  std::memcpy(longer, tiles.tileData[0], static_cast<std::size_t>(tiles.tileSize[0]));
  longer[tiles.tileSize[0]] = 0;
  padded->Free(tiles.tileData[0]);
  tiles.tileData[0] = longer;
  tiles.tileSize[0] += 1;

  const std::vector<std::uint8_t> file =
      WriteCubeFile(*map, {{fractal.get(), 0}, {padded.get(), 0}});
  CubeFileReader reader;
  reader.Parse(file);
  // Exactly these two problems, in chunk order, and neither one stops the reading.
  ASSERT_EQ(reader.Problems().size(), 2u) << ProblemList(reader);
  EXPECT_EQ(reader.Problems()[0].kind, CubeFileProblemKind::kFractalTileData);
  EXPECT_EQ(reader.Problems()[0].cube, 1);
  EXPECT_EQ(reader.Problems()[1].kind, CubeFileProblemKind::kStreamLengthWord);
  EXPECT_EQ(reader.Problems()[1].face, 4);
  // faces[3] is face 4. A record whose lengths disagree gives no pixels.
  EXPECT_FALSE(reader.FindCube(2)->faces[3].tiles[0].HasPixels());
  // Both chunks are still walked to their ends.
  EXPECT_EQ(reader.UnusedBytes(), 0u);
}

TEST(CubeFileReaderTest, ManyProblemsAreCountedBeyondTheListed) {
  MapHolder map = SixteenColors();
  std::vector<std::uint8_t> file = WriteCubeFile(*map, {});
  const std::uint32_t cubes = 3000;
  // Every cube entry points past the end: one problem each.
  std::vector<std::uint8_t> damaged(12);
  // One colour map and 3000 cubes. The palette entry points past the 3000 cube entries, where the
  // original palette chunk is appended from byte 12 of the file without cubes.
  StoreLE32(&damaged[0], 1);
  StoreLE32(&damaged[4], cubes);
  StoreLE32(&damaged[8], 12 + 4 * cubes);
  for (std::uint32_t i = 0; i < cubes; ++i) {
    std::uint8_t entry[4];
    // 0xFFFFFFFF is past the end of any file of this size.
    StoreLE32(entry, 0xFFFFFFFF);
    damaged.insert(damaged.end(), entry, entry + 4);
  }
  damaged.insert(damaged.end(), file.begin() + 12, file.end());
  CubeFileReader reader;
  reader.Parse(damaged);
  EXPECT_FALSE(reader.Valid());
  // Only kMaxListedProblems are kept in the list, and the rest are only counted.
  EXPECT_EQ(reader.Problems().size(), kMaxListedProblems);
  EXPECT_EQ(reader.Problems().size() + reader.UnlistedProblems(), cubes);
  // The problems in the cube table leave the palette usable.
  EXPECT_TRUE(reader.Palette().colorsUsable);
}

TEST(CubeFileReaderTest, BytesOutsideEveryChunkAreCounted) {
  MapHolder map = SixteenColors();
  CubeHolder cube = MakeCube(kFormatUncompressedPal8);
  AddTiles(*cube, 1, 0x0001);
  std::vector<std::uint8_t> file = WriteCubeFile(*map, {{cube.get(), 0}});
  // Ten trailing bytes that no chunk claims are counted as unused but do not make the file
  // invalid.
  file.resize(file.size() + 10, 0xAB);
  CubeFileReader reader;
  reader.Parse(file);
  EXPECT_TRUE(reader.Valid()) << ProblemList(reader);
  EXPECT_EQ(reader.UnusedBytes(), 10u);
}

}  // namespace
}  // namespace panomix
