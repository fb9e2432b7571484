/*
 * Drives the palette command end to end on cube files assembled in memory. CubeFileWith lays out a
 * container around a palette chunk built from a colour map, and RunPalette captures the exit
 * status with standard output and error. Each test compares those against exact listings, RIFF
 * bytes or error lines. The printed listing, the text export and the RIFF export are all checked
 * against the same three-entry map plus the key entry that reading appends. Damaged headers,
 * unwritable or self-overwriting outputs and bad arguments each map to an exit status and a
 * message naming the fault.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "colormap/PaletteTestSupport.h"
#include "foundation/Endian.h"
#include "support/TestSupport.h"

namespace panomix::cli {
namespace {

using test::AppendLE32;
using test::ChunkOf;
using test::MapPtr;
using test::SmoothMap;
using test::TempDir;

// A cube file as the build lays it out: the counts, the palette chunk's offset, one
// offset per cube, the palette chunk, then the cube chunks (here a few stand-in bytes).
std::vector<std::uint8_t> CubeFileWith(const std::vector<std::uint8_t>& chunk,
                                       std::uint32_t cubes = 2) {
  // With the default two cubes the header is 12 bytes and the cube offsets take 8 more, so the
  // palette chunk offset written third is 12 + 4 * 2 = 20, exactly where the chunk is appended.
  // The cube offsets are all 0, and the 16 trailing 0xCB bytes give the file a tail after the
  // chunk, which the chunk_cut case strips back off.
  std::vector<std::uint8_t> bytes;
  AppendLE32(bytes, 1);
  AppendLE32(bytes, cubes);
  AppendLE32(bytes, 12 + 4 * cubes);
  for (std::uint32_t i = 0; i < cubes; ++i)
    AppendLE32(bytes, 0);
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  bytes.insert(bytes.end(), 16, 0xCB);
  return bytes;
}

MapPtr ThreeEntryMap() {
  // Three RGB triples fill the first nine bytes and the rest of the table is zero; the count of 3
  // tells ColorMap how many entries are in use.
  std::uint8_t table[kColorTableSize] = {10, 20, 30, 0, 128, 255, 255, 0, 7};
  return MapPtr(new ColorMap(table, 3));
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Both streams are captured before the command runs so that its messages can be compared exactly;
// standard output is read out first, then standard error, and both are returned with the exit
// status.
Outcome RunPalette(const Arguments& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = RunPaletteCommand(args);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// The three entries and the key entry that reading adds behind them.
constexpr const char* kThreeEntryLines =
    "index =   0 red =    10 grn =    20 blu =    30\n"
    "index =   1 red =     0 grn =   128 blu =   255\n"
    "index =   2 red =   255 grn =     0 blu =     7\n"
    "index =   3 red =   255 grn =     0 blu =   255\n";

TEST(PaletteCommandTest, PrintsFirstCountAndTheEntriesInUse) {
  TempDir dir;
  const std::string cube = dir / "small.cub";
  test::WriteFile(cube, CubeFileWith(ChunkOf(*ThreeEntryMap(), 1)));
  const Outcome small = RunPalette({cube});
  EXPECT_EQ(small.status, kExitOk) << small.err;
  // The three map entries plus the key entry give count = 4, starting at index 0.
  EXPECT_EQ(small.out, std::string("first = 0\ncount = 4\n") + kThreeEntryLines);
  EXPECT_EQ(small.err, "");

  // A reserved-colour map lists its entries from 10 on, with their own indices.
  const std::string reserved = dir / "reserved.cub";
  // SmoothMap(236, 10) starts at index 10 and, with the key entry, lists 237 entries, the last at
  // 10 + 236 = 246; this file has no cube offsets at all.
  test::WriteFile(reserved, CubeFileWith(ChunkOf(*SmoothMap(236, 10), 1), 0));
  const Outcome listed = RunPalette({reserved});
  ASSERT_EQ(listed.status, kExitOk) << listed.err;
  const std::vector<std::string> lines = test::SplitLines(listed.out);
  // Two header lines, first and count, come before the 237 entry lines.
  ASSERT_EQ(lines.size(), 2u + 237u);
  EXPECT_EQ(lines[0], "first = 10");
  EXPECT_EQ(lines[1], "count = 237");
  EXPECT_EQ(lines[2], "index =  10 red =    10 grn =   245 blu =     5");
  EXPECT_EQ(lines.back(), "index = 246 red =   255 grn =     0 blu =   255");
}

TEST(PaletteCommandTest, ExportsRiffPaletteAndText) {
  TempDir dir;
  const std::string cube = dir / "small.cub";
  test::WriteFile(cube, CubeFileWith(ChunkOf(*ThreeEntryMap(), 0)));
  // Options may come before and after the cube file; with both exports named as files, nothing
  // goes to standard output.
  const Outcome run = RunPalette({"--riff", dir / "out.pal", cube, "--text", dir / "out.txt"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "");

  EXPECT_EQ(test::ReadFileText(dir / "out.txt"), kThreeEntryLines);
  const std::vector<std::uint8_t> riff = test::ReadFileBytes(dir / "out.pal");
  // A 24-byte RIFF header followed by 256 four-byte entries: 24 + 256 * 4 = 1048.
  ASSERT_EQ(riff.size(), 1048u);
  EXPECT_EQ(std::string(riff.begin(), riff.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(riff.begin() + 8, riff.begin() + 16), "PAL data");
  EXPECT_EQ(LoadLE16(&riff[22]), 256);
  // The first five entries, each red, green, blue and a zero byte: the three map colours, the key
  // entry 255, 0, 255, and then zeros, since the table is written out to 256 entries.
  const std::vector<std::uint8_t> firstEntries(riff.begin() + 24, riff.begin() + 24 + 20);
  EXPECT_EQ(firstEntries, (std::vector<std::uint8_t>{10, 20, 30,  0, 0,   128, 255, 0, 255, 0,
                                                     7,  0,  255, 0, 255, 0,   0,   0, 0,   0}));
}

// "-" is standard output, for each export alone; both at once would mix in one stream.
TEST(PaletteCommandTest, ExportsGoToStandardOutputForADash) {
  TempDir dir;
  const std::string cube = dir / "small.cub";
  test::WriteFile(cube, CubeFileWith(ChunkOf(*ThreeEntryMap(), 0)));
  const Outcome text = RunPalette({cube, "--text", "-"});
  EXPECT_EQ(text.status, kExitOk) << text.err;
  EXPECT_EQ(text.out, kThreeEntryLines);
  // A file export of the same cube, so that the RIFF sent to standard output can be compared with
  // it byte for byte.
  ASSERT_EQ(RunPalette({cube, "--riff", dir / "out.pal"}).status, kExitOk);
  const Outcome riff = RunPalette({cube, "--riff", "-", "--text", dir / "out.txt"});
  EXPECT_EQ(riff.status, kExitOk) << riff.err;
  const std::vector<std::uint8_t> file = test::ReadFileBytes(dir / "out.pal");
  EXPECT_EQ(riff.out, std::string(file.begin(), file.end()));
  EXPECT_EQ(test::ReadFileText(dir / "out.txt"), kThreeEntryLines);

  // Both exports on one stream are refused as a usage error before anything is written.
  const Outcome both = RunPalette({cube, "--riff", "-", "--text", "-"});
  EXPECT_EQ(both.status, kExitUsage);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err,
            "panomix palette: --riff and --text cannot both go to standard output; name a file "
            "for one of them\ntry 'panomix palette --help'\n");
}

TEST(PaletteCommandTest, DamagedFilesAreNamedWithTheirFault) {
  const std::vector<std::uint8_t> good = CubeFileWith(ChunkOf(*ThreeEntryMap(), 1));
  // Returns a copy of the good file with one little-endian 32-bit word overwritten at byte offset
  // at, so each case breaks exactly one field.
  const auto with = [&good](std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = good;
    StoreLE32(&bytes[at], value);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  // Offsets 0, 4 and 8 hold the map count, the cube count and the palette chunk offset. 1000000
  // cubes need 4000000 bytes of offsets, far beyond the file; offset 4 lands inside the 12-byte
  // header; chunk_cut drops the 16 trailing bytes and the last 10 of the chunk; byte 24 lies four
  // bytes into the chunk, which starts at 20.
  const Case cases[] = {
      {"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 8),
       "not a cube file: 8 bytes, shorter than its 12-byte header"},
      {"two_maps", with(0, 2), "not a cube file: its header counts 2 colour maps, not 1"},
      {"cube_table_past_end", with(4, 1000000), "the offsets of its 1000000 cubes run past"},
      {"chunk_offset_past_end", with(8, static_cast<std::uint32_t>(good.size())),
       "its palette chunk offset"},
      {"chunk_offset_in_header", with(8, 4), "its palette chunk offset 4 lies outside"},
      {"chunk_cut", std::vector<std::uint8_t>(good.begin(), good.end() - 16 - 10),
       "the palette chunk does not read completely: the chunk ends early"},
      {"entries_past_255", with(20 + 4, 300),
       "the palette chunk does not read completely: first and count name entries beyond"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".cub");
    test::WriteFile(path, c.bytes);
    // Each run asks for a RIFF export so that the loop can also check that a damaged input leaves
    // no export file behind.
    const Outcome run = RunPalette({path, "--riff", dir / "out.pal"});
    EXPECT_EQ(run.status, kExitFailed);
    // Every failure names the command and the file before its reason.
    EXPECT_NE(run.err.find("panomix palette: " + path + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(test::FileExists(dir / "out.pal"));
  }

  const Outcome missing = RunPalette({dir / "none.cub"});
  EXPECT_EQ(missing.status, kExitFailed);
  // A file that cannot be opened fails with the same status as a damaged one.
  EXPECT_NE(missing.err.find(dir / "none.cub" + ": cannot open: "), std::string::npos);
}

TEST(PaletteCommandTest, OutputThatCannotBeWrittenFails) {
  TempDir dir;
  const std::string cube = dir / "small.cub";
  test::WriteFile(cube, CubeFileWith(ChunkOf(*ThreeEntryMap(), 1)));
  // The folder missing is never created, so opening a file inside it fails.
  const std::string unreachable = dir / "missing/out";
  for (const char* option : {"--riff", "--text"}) {
    SCOPED_TRACE(option);
    const Outcome run = RunPalette({cube, option, unreachable});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find(unreachable + ": cannot write"), std::string::npos) << run.err;
  }
}

TEST(PaletteCommandTest, OutputThatIsTheCubeFileIsRefused) {
  TempDir dir;
  const std::string cube = dir / "small.cub";
  const std::vector<std::uint8_t> bytes = CubeFileWith(ChunkOf(*ThreeEntryMap(), 1));
  test::WriteFile(cube, bytes);
  // A symbolic link to the cube file is a third name for the same file, beside the plain path and
  // the one spelled with ./ in it.
  ASSERT_EQ(::symlink(cube.c_str(), (dir / "link.pal").c_str()), 0);
  for (const char* option : {"--riff", "--text"}) {
    for (const std::string& output : {cube, dir / "./small.cub", dir / "link.pal"}) {
      SCOPED_TRACE(std::string(option) + " " + output);
      const Outcome run = RunPalette({cube, option, output});
      EXPECT_EQ(run.status, kExitUsage);
      EXPECT_NE(run.err.find(output + " is the cube file itself"), std::string::npos) << run.err;
    }
  }
  // None of the refused runs changed the cube file's bytes.
  EXPECT_TRUE(test::ReadFileBytes(cube) == bytes);
}

TEST(PaletteCommandTest, UsageErrorsAndHelp) {
  struct Case {
    Arguments args;
    const char* line;
  };
  // Each message is the whole first line of standard error, so the expected text must match
  // exactly, not just be contained in it.
  const Case cases[] = {
      {{}, "no cube file given"},
      {{"a.cub", "--bogus"}, "unknown option --bogus"},
      {{"a.cub", "--riff"}, "missing value or unknown option --riff"},
      {{"a.cub", "--text", ""}, "missing value or unknown option --text"},
      // A following option is a forgotten file name, not a file to write.
      {{"--riff", "--text", "a.txt", "a.cub"}, "missing value or unknown option --riff"},
      {{"a.cub", "b.cub"}, "one cube file at a time"},
      {{"--riff", "a.pal", "--riff", "b.pal", "a.cub"}, "--riff given twice"},
      {{"--text", "a.txt"}, "no cube file given"},
      {{"a.cub", ""}, "an empty cube file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome run = RunPalette(c.args);
    EXPECT_EQ(run.status, kExitUsage);
    // Every case prints exactly one reason line plus the help hint on standard error, and nothing
    // on standard output.
    EXPECT_EQ(run.err,
              std::string("panomix palette: ") + c.line + "\ntry 'panomix palette --help'\n");
    EXPECT_EQ(run.out, "");
  }
  const Outcome help = RunPalette({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  // rfind with position 0 can only match at the start, so this checks that the help text begins
  // with the usage line.
  EXPECT_EQ(help.out.rfind("usage: panomix palette FILE.cub", 0), 0u);
}

}  // namespace
}  // namespace panomix::cli
