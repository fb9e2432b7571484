// panomix inspect and panomix extract, run as the program itself: exit statuses, the
// report's lines, the JSON form, and the pictures written.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "cubefile/CubeFileTestSupport.h"
#include "cubefile/TileDecoder.h"
#include "foundation/Endian.h"
#include "image/Tga.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::AddTiles;
using test::CubeHolder;
using test::MakeCube;
using test::MapHolder;
using test::SixteenColors;
using test::TempDir;
using test::WriteCubeFile;

// Status stays -1 when the pipe cannot be opened or the program did not exit normally.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Single quotes make the shell pass each argument, spaces included, as one word.
std::string Quoted(const std::string& word) {
  return "'" + word + "'";
}

// Runs the program through the shell. Standard output is read from the pipe; standard error goes
// to stderr.txt in the test folder, replacing the previous run's, and is read back after the
// program ends.
ProgramRun RunProgram(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quoted(PANOMIX_PROGRAM);
  for (const std::string& arg : args)
    command += " " + Quoted(arg);
  command += " 2>" + Quoted(dir / "stderr.txt");
  ProgramRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  // A program stopped by a signal is reported as -1, not as an exit status.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = test::ReadFileText(dir / "stderr.txt");
  return run;
}

// A cube file with two cubes: LZW palette tiles on faces 1 and 5 (face 5 has two tiles
// at 128), and a fractal cube whose tiles hold no pixels.
std::vector<std::uint8_t> SampleFile() {
  MapHolder map = SixteenColors();
  CubeHolder palette = MakeCube(kFormatCompressedLZWPal8);
  AddTiles(*palette, 1, 0xFFFF);
  AddTiles(*palette, 5, 0x0003);
  // Each tile has two bits here, tile 0 lowest. Ending in 0xA sets tiles 0 and 1 to code 2, while
  // the rest keep the 64-pixel code 1.
  palette->faces[4].resolutionCodes = 0x5555555A;
  // Tiles 0 and 1 of face 5 at 128: four 64 x 64 tiles' bytes each.
  for (int t = 0; t < 2; ++t) {
    // 128 x 128 palette indices make 16384 bytes, stored raw even though the format is LZW, just
    // as AddTiles keeps a tile whose encoding is not shorter; i % 13 stays below 16.
    std::vector<std::uint8_t> bytes(128 * 128);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(i % 13);
    // The 64-pixel tile that AddTiles allocated is released through the cube before its slot is
    // replaced.
    palette->Free(palette->faces[4].tileData[t]);
    palette->faces[4].tileData[t] = static_cast<std::uint8_t*>(palette->Alloc(bytes.size()));
    std::memcpy(palette->faces[4].tileData[t], bytes.data(), bytes.size());
    palette->faces[4].tileSize[t] = static_cast<std::int32_t>(bytes.size());
  }
  CubeHolder fractal = MakeCube(kFormatCompressedFractalFIF);
  // AddTiles gives the fractal cube a mask but no bytes, so inspect expects 0 bytes for its eight
  // tiles.
  AddTiles(*fractal, 2, 0x00FF);
  return WriteCubeFile(*map, {{palette.get(), 0}, {fractal.get(), 0}});
}

// ---- a JSON syntax check, enough to catch a missing or doubled comma ----

class JsonCheck {
 public:
  // The text is held by reference and must outlive the checker; each use here ends within one
  // expression.
  explicit JsonCheck(const std::string& text) : text_(text) {}
  // Valid succeeds only when one value spans the whole text apart from surrounding white space;
  // trailing text such as the x in {"a":1}x fails.
  bool Valid() {
    Space();
    if (!Value()) return false;
    Space();
    return pos_ == text_.size();
  }

 private:
  void Space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
  }
  bool Eat(char c) {
    Space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Called by Value after white space is skipped; the letters must match exactly.
  bool Word(const char* word) {
    const std::size_t n = std::strlen(word);
    if (text_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }
  // A backslash skips the character after it without checking the escape, so "x\"y" passes; raw
  // control characters fail.
  bool String() {
    if (!Eat('"')) return false;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      if (static_cast<unsigned char>(text_[pos_]) < 0x20) return false;
      pos_ += text_[pos_] == '\\' ? 2 : 1;
    }
    return Eat('"');
  }
  // Loose: any run of digits, signs, dots and exponent letters passes if it ends in a digit. So
  // -3e2 and 2.5 pass, while a lone minus fails, as does a character that starts no value, since
  // nothing ending in a digit was read.
  bool Number() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
                                   std::strchr(".eE+-", text_[pos_]) != nullptr)) {
      ++pos_;
    }
    return pos_ > start && std::isdigit(static_cast<unsigned char>(text_[pos_ - 1]));
  }
  // An immediate close gives an empty container. Otherwise items must be separated by single
  // commas, so [1,,2] fails at the empty item, and {"a":1,} fails when the member after the comma
  // has no string.
  template <typename Item>
  bool Sequence(char close, Item item) {
    if (Eat(close)) return true;
    do {
      if (!item()) return false;
    } while (Eat(','));
    return Eat(close);
  }
  // The first character picks the kind of value; any other character is tried as a number.
  bool Value() {
    Space();
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{':
        ++pos_;
        return Sequence('}', [this] { return String() && Eat(':') && Value(); });
      case '[':
        ++pos_;
        return Sequence(']', [this] { return Value(); });
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

TEST(JsonCheckTest, TellsWellFormedFromBroken) {
  EXPECT_TRUE(JsonCheck(R"({"a":[1,2.5,-3e2],"b":{"c":null,"d":"x\"y"},"e":true})").Valid());
  for (const char* broken :
       {R"({"a":1,})", R"({"a":1 "b":2})", R"([1,,2])", R"({"a":})", R"([1,2)", R"({"a":1}x)"}) {
    EXPECT_FALSE(JsonCheck(broken).Valid()) << broken;
  }
}

// Each test gets a fresh folder holding sample.cub and keeps the bytes in file, so it can damage a
// copy and knows the length.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = SampleFile();
    test::WriteFile(dir / "sample.cub", file);
  }
  TempDir dir;
  std::vector<std::uint8_t> file;
};

TEST_F(CommandTest, InspectSummarisesAValidFile) {
  const ProgramRun run = RunProgram(dir, {"inspect", dir / "sample.cub"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = test::SplitLines(run.out);
  ASSERT_GE(lines.size(), 10u);
  // The first line names the path, the length in bytes and the counts of colour maps and cubes.
  EXPECT_EQ(lines[0], dir / "sample.cub" + ": " + std::to_string(file.size()) +
                          " bytes, 1 colour map, 2 cubes");
  // The map sits after the 12-byte header and two 4-byte cube slots.
  EXPECT_EQ(lines[1].rfind("colour map 1 at byte 20, ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("first 0, count 16"), std::string::npos) << lines[1];
  EXPECT_NE(run.out.find("CompressedLZWPal8 (format 6)"), std::string::npos);
  EXPECT_NE(run.out.find("camera position (1.5, 2, 3), orientation (0, 0, -1), up (0, 1, 0)"),
            std::string::npos);
  // Each face lists its tiles four to a row as resolution:bytes, with - for a tile the mask leaves
  // out. Two raw 128 tiles give 32768 bytes and a ratio of 1.00:1.
  EXPECT_NE(run.out.find("  face 5: mask 0x0003, 2 tiles, 32768 of 32768 bytes (1.00:1)\n"
                         "    128:16384     128:16384     -             -\n"),
            std::string::npos)
      << run.out;
  // Fractal tiles hold no bytes; the 98304 expected is 8 x 12288, three bytes for each of 64 x 64
  // pixels.
  EXPECT_NE(run.out.find("  face 2: mask 0x00FF, 8 tiles, 0 of 98304 bytes (no pixel data)\n"
                         "    64:0          64:0          64:0          64:0\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(lines.back(), "valid");
}

TEST_F(CommandTest, InspectListsEachProblemOnItsOwnLine) {
  // Cube 1's offset is read from its slot at byte 12; cube 2's slot is byte 16.
  const std::uint64_t cube1 = LoadLE32(&file[12]);
  // The first word of the cube chunk is where the test puts the format code.
  StoreLE32(&file[cube1], 99);       // an unknown format
  StoreLE32(&file[16], 0x7FFFFFFF);  // cube 2 past the end
  test::WriteFile(dir / "damaged.cub", file);
  const ProgramRun run = RunProgram(dir, {"inspect", dir / "damaged.cub"});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = test::SplitLines(run.out);
  ASSERT_GE(lines.size(), 3u);
  // The problem count comes three lines from the end, followed by one line for each problem.
  EXPECT_EQ(lines[lines.size() - 3], "invalid: 2 problems");
  EXPECT_EQ(lines[lines.size() - 2],
            "cube 1 at byte " + std::to_string(cube1) +
                ": format code 99 is not a storage format (1 to 15), so its tile records cannot "
                "be read");
  EXPECT_EQ(lines.back(),
            "cube 2 at byte 16: the chunk offset 2147483647 lies at or past the end "
            "of the file (" +
                std::to_string(file.size()) + " bytes)");
  // The summary still has a line for cube 2, marked unreadable.
  EXPECT_NE(run.out.find("cube 2 at byte 2147483647: unreadable"), std::string::npos);
}

TEST_F(CommandTest, InspectJsonSaysTheSame) {
  const ProgramRun valid = RunProgram(dir, {"inspect", "--json", dir / "sample.cub"});
  EXPECT_EQ(valid.status, 0);
  EXPECT_TRUE(JsonCheck(valid.out).Valid()) << valid.out;
  // Each part must appear verbatim, so the output must have no spaces after colons or commas.
  for (const char* part : {R"("valid":true)", R"("cubeCount":2)", R"("colorMapOffsets":[20])",
                           R"("formatName":"CompressedLZWPal8")", R"("cameraPosition":[1.5,2,3])",
                           R"("formatName":"CompressedFractalFIF")", R"("compressionRatio":null)",
                           R"("problems":[])", R"("unlistedProblems":0)"}) {
    EXPECT_NE(valid.out.find(part), std::string::npos) << part;
  }

  // Dropping the last byte cuts off the last tile written, tile 7 of face 2 in cube 2.
  file.resize(file.size() - 1);
  test::WriteFile(dir / "short.cub", file);
  // Putting the flag after the path checks that option order does not matter.
  const ProgramRun invalid = RunProgram(dir, {"inspect", dir / "short.cub", "--json"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_TRUE(JsonCheck(invalid.out).Valid()) << invalid.out;
  EXPECT_NE(invalid.out.find(R"("valid":false)"), std::string::npos);
  EXPECT_NE(invalid.out.find(R"("kind":"tile-truncated","cube":2,"face":2,"tile":7,)"),
            std::string::npos)
      << invalid.out;
}

TEST_F(CommandTest, InspectUsageAndUnreadableFiles) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Usage errors exit with 2, help with 0, and a file that cannot be read with 1.
  const std::vector<Case> cases = {
      {{"inspect"}, 2},
      {{"inspect", "--frobnicate", dir / "sample.cub"}, 2},
      {{"inspect", dir / "sample.cub", dir / "sample.cub"}, 2},
      {{"inspect", "--help"}, 0},
      {{"inspect", dir / "none.cub"}, 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
  }
  // A file that is not there is said to be so, and nothing is summarised of it.
  const ProgramRun missing = RunProgram(dir, {"inspect", dir / "none.cub"});
  // The message ends with the system's text for a missing file.
  EXPECT_EQ(missing.err,
            "panomix inspect: cannot open " + dir / "none.cub" + ": No such file or directory\n");
  EXPECT_EQ(missing.out, "");
}

// ---- extract ----

std::vector<std::uint8_t> ReadPngRgb(const std::string& path, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Asking for RGB returns any stored colour type as 3 bytes per pixel, the layout of
  // FaceImage.rgb.
  image.format = PNG_FORMAT_RGB;
  // The size macro assumes packed rows, matching the stride of 0 passed below.
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

// Copies width x height x 3 bytes, so it expects the loader's pixels as packed RGB.
std::vector<std::uint8_t> ReadTgaRgb(const std::string& path, int& width, int& height) {
  TgaImage* image = TgaLoadFile(path.c_str(), nullptr);
  if (image == nullptr) return {};
  width = image->width;
  height = image->height;
  std::vector<std::uint8_t> rgb(image->pixels,
                                image->pixels + static_cast<std::size_t>(width) * height * 3);
  TgaFree(image);
  return rgb;
}

TEST_F(CommandTest, ExtractWritesFacesAndACrossShapedSheet) {
  CubeFileReader reader;
  // The expected pictures come from the same reader and decoder, run in the test's own process.
  reader.Parse(file);
  ASSERT_TRUE(reader.Valid());
  const CubeFileCube& cube = reader.Cubes()[0];
  TileDecoder decoder(reader);
  for (const char* format : {"tga", "png"}) {
    SCOPED_TRACE(format);
    const std::string out = dir / (std::string("pictures-") + format);
    const ProgramRun run =
        RunProgram(dir, {"extract", dir / "sample.cub", "-o", out, "--format", format});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Writing " + out + "/cube1_face1." + format + "..."), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("cube 2 (CompressedFractalFIF) holds no tiles with pixels"),
              std::string::npos)
        << run.err;
    // The fractal cube gets no picture because it holds no pixels.
    EXPECT_FALSE(test::FileExists(out + "/cube2_face1." + format));
    const auto read = [&](const std::string& name, int& width, int& height) {
      const std::string path = out + "/" + name + "." + format;
      return std::string(format) == "png" ? ReadPngRgb(path, width, height)
                                          : ReadTgaRgb(path, width, height);
    };

    // Face 1 stores 64-pixel tiles only; face 5 has two tiles at 128 and the rest not
    // stored; faces that store nothing take the cube's largest side.
    const int sides[6] = {256, 512, 512, 512, 512, 512};
    // Four tiles make a side: face 1 gives 4 x 64 = 256, and face 5 gives 4 x 128 = 512.
    for (int face = 1; face <= 6; ++face) {
      int width = 0, height = 0;
      const std::vector<std::uint8_t> rgb =
          read("cube1_face" + std::to_string(face), width, height);
      FaceImage expected;
      ASSERT_TRUE(AssembleFace(decoder, cube, face, sides[face - 1], expected));
      EXPECT_EQ(width, sides[face - 1]) << face;
      EXPECT_EQ(height, sides[face - 1]) << face;
      // Exact equality must hold for both formats, so each must keep the pixels without loss.
      EXPECT_TRUE(rgb == expected.rgb) << "face " << face;
    }

    int width = 0, height = 0;
    const std::vector<std::uint8_t> sheet = read("cube1_sheet", width, height);
    // Four faces across and three down, each drawn at the cube's largest side of 512.
    ASSERT_EQ(width, 4 * 512);
    ASSERT_EQ(height, 3 * 512);
    // face 5 above face 1; faces 2, 1, 4, 3 in a row; face 6 below face 1.
    const int cells[6][2] = {{1, 1}, {0, 1}, {3, 1}, {2, 1}, {1, 0}, {1, 2}};
    // Cells hold column then row; face 5, for example, is column 1, row 0.
    for (int face = 1; face <= 6; ++face) {
      FaceImage expected;
      ASSERT_TRUE(AssembleFace(decoder, cube, face, 512, expected));
      bool same = true;
      for (int y = 0; y < 512 && same; ++y) {
        // Pixel index of line y in the cell: (row x 512 + y) x width + column x 512, then times 3
        // for the bytes. For face 5 at y 0 this is pixel 512.
        const std::size_t row = static_cast<std::size_t>(cells[face - 1][1] * 512 + y) * width +
                                cells[face - 1][0] * 512;
        same = std::memcmp(&sheet[row * 3], &expected.rgb[static_cast<std::size_t>(y) * 512 * 3],
                           512 * 3) == 0;
      }
      EXPECT_TRUE(same) << "face " << face << " on the sheet";
    }
    EXPECT_EQ(sheet[0], 0);  // the corner cells stay empty
    // The red byte of the bottom-right pixel, in the empty corner cell at column 3, row 2.
    EXPECT_EQ(sheet[(static_cast<std::size_t>(3 * 512 - 1) * width + 4 * 512 - 1) * 3], 0);
  }
}

TEST_F(CommandTest, ExtractDrawsWhatItCanOfADamagedFile) {
  const std::uint64_t cube1 = LoadLE32(&file[12]);
  // The first tile's LZW stream loses its codes.
  std::memset(&file[cube1 + 88], 0xFF, 4);
  test::WriteFile(dir / "damaged.cub", file);
  const ProgramRun run =
      RunProgram(dir, {"extract", dir / "damaged.cub", "-o", dir / "out", "--format", "tga"});
  // Status 1 reports the damage, yet the face picture is still written.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cube 1, face 1, tile 0 at byte " + std::to_string(cube1 + 80)),
            std::string::npos)
      << run.err;
  int width = 0, height = 0;
  const std::vector<std::uint8_t> face = ReadTgaRgb(dir / "out/cube1_face1.tga", width, height);
  // Four 64-pixel tiles make the 256-pixel side.
  ASSERT_EQ(width, 256);
  // Tile 0 is a checkerboard of grey squares of 8 pixels; tile 1 is drawn.
  EXPECT_EQ(face[0], face[2]);
  EXPECT_NE(face[0], face[8 * 3]);
  EXPECT_EQ(face[0], face[(8 * 256 + 8) * 3]);
}

TEST_F(CommandTest, ExtractUsageAndUnwritableFolders) {
  test::WriteFile(dir / "plain", "a file, not a folder");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Missing -o, a missing input, an unknown picture format and -o without a folder are usage
  // errors; an output folder under a plain file fails with 1.
  const std::vector<Case> cases = {
      {{"extract", dir / "sample.cub"}, 2},
      {{"extract", "-o", dir / "x"}, 2},
      {{"extract", dir / "sample.cub", "-o", dir / "x", "--format", "gif"}, 2},
      {{"extract", dir / "sample.cub", "-o"}, 2},
      {{"extract", "--help"}, 0},
      {{"extract", dir / "none.cub", "-o", dir / "x"}, 1},
      {{"extract", dir / "sample.cub", "-o", dir / "plain/sub"}, 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
  }
  // A file in the folder's place is named once, before any picture is tried, and kept.
  const ProgramRun onFile = RunProgram(dir, {"extract", dir / "sample.cub", "-o", dir / "plain"});
  EXPECT_EQ(onFile.status, 1);
  EXPECT_NE(onFile.err.find("panomix extract: cannot create " + (dir / "plain") +
                            ": a file that is not a folder has that name; name a folder\n"),
            std::string::npos)
      << onFile.err;
  // The absence of any Writing line shows the folder was checked before any picture was tried.
  EXPECT_EQ(onFile.err.find("Writing"), std::string::npos) << onFile.err;
  EXPECT_EQ(test::ReadFileText(dir / "plain"), "a file, not a folder");
  // A file of another kind is named as such, not drawn as a cube of checkerboards.
  const ProgramRun notCube = RunProgram(dir, {"extract", dir / "plain", "-o", dir / "x"});
  EXPECT_EQ(notCube.status, 1);
  EXPECT_NE(notCube.err.find("panomix extract: " + (dir / "plain") + " is not a cube file"),
            std::string::npos)
      << notCube.err;
  // The output folder is not created when the input is not a cube file.
  EXPECT_FALSE(test::FileExists(dir / "x"));
}

}  // namespace
}  // namespace panomix
