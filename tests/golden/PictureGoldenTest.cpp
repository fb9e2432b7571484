// The pictures made from cube files, frozen as they were recorded: every face, sheet and
// equirectangular picture of `extract`, views written by `render`, and the tiles the
// viewer samples, for the demo cube, a truncated copy of it and every golden case that
// writes a cube file. Their SHA-256 digests stand in tests/data/golden/pictures.tsv; run
// with PANOMIX_GOLDEN_RECORD=1 to record them afresh. A PNG picture's digest is of its size
// and decoded pixels, not of its bytes: how hard its encoder compresses is no part of the
// picture.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "golden/GoldenCases.h"
#include "support/Sha256.h"
#include "support/TestSupport.h"
#include "view/CubeFaces.h"

namespace panomix::test {
namespace {

constexpr const char* kTableName = "golden/pictures.tsv";

// Where each view of `render` looks, and at what size: straight ahead, across a face's
// edge upward, steeply down, and up near the pole, so that every face is seen.
struct ViewDirection {
  const char* name;
  const char* yaw;
  const char* pitch;
  const char* fov;
};
constexpr ViewDirection kRenderViews[] = {
    {"ahead", "0", "0", "90"},
    {"edge", "135", "40", "120"},
    {"down", "-60", "-75", "60"},
    {"up", "90", "89", "100"},
};
constexpr const char* kRenderSize = "320x240";

using Digests = std::map<std::string, std::string>;  // picture -> SHA-256

struct PictureCase {
  std::string name;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Quoted(const std::string& word) {
  return "'" + word + "'";
}

// Runs the program in `folder`; its messages go to a file there, as the pictures are
// what is compared.
int RunIn(const std::string& folder, const std::vector<std::string>& args) {
  std::string command = "cd " + Quoted(folder) + " && " + Quoted(PANOMIX_PROGRAM);
  for (const std::string& arg : args)
    command += " " + Quoted(arg);
  command += " >>messages.txt 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WritesCube(const GoldenCase& golden) {
  const std::string table = ReadFileText(TestDataPath("golden/builds.tsv"));
  const std::string line = "\n" + golden.name + "\t0\t";
  return table.find(line) != std::string::npos;
}

std::vector<PictureCase> PictureCases() {
  std::vector<PictureCase> cases = {{"demo"}, {"demo_truncated"}};
  for (const GoldenCase& golden : GoldenCases()) {
    if (WritesCube(golden)) cases.push_back({golden.name});
  }
  return cases;
}

// Builds the case's cube file in `folder` and gives its path, or empty when it failed.
std::string BuildCube(const PictureCase& c, const std::string& folder) {
  if (c.name == "demo" || c.name == "demo_truncated") {
    if (RunIn(folder, {"demo", "demo"}) != 0 || RunIn(folder, {"build", "demo/demo.ini"}) != 0) {
      return "";
    }
    const std::string cube = folder + "/demo/demo.cub";
    if (c.name == "demo") return cube;
    // Two thirds of the file: the last cube's later tiles cannot be read.
    std::vector<std::uint8_t> bytes = ReadFileBytes(cube);
    bytes.resize(bytes.size() * 2 / 3);
    WriteFile(folder + "/truncated.cub", bytes);
    return folder + "/truncated.cub";
  }
  for (const GoldenCase& golden : GoldenCases()) {
    if (golden.name != c.name) continue;
    if (!WriteGoldenCase(golden, folder) || RunIn(folder, {"build", golden.name + ".ini"}) != 0) {
      return "";
    }
    return folder + "/" + golden.name + ".cub";
  }
  return "";
}

void AppendInt(std::vector<std::uint8_t>& bytes, std::int64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Width, height and red-green-blue pixels of a PNG file, or "unreadable" and libpng's
// reason, which no recorded digest matches.
std::vector<std::uint8_t> PngPicture(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<std::uint8_t> bytes;
  if (png_image_begin_read_from_file(&image, path.c_str())) {
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
      AppendInt(bytes, image.width);
      AppendInt(bytes, image.height);
      bytes.insert(bytes.end(), rgb.begin(), rgb.end());
      return bytes;
    }
  }
  const std::string why = std::string("unreadable: ") + image.message;
  png_image_free(&image);
  return {why.begin(), why.end()};
}

// Every file in `folder/sub`, by "sub/name".
void AddFolder(const std::string& folder, const std::string& sub, Digests& digests) {
  if (!std::filesystem::is_directory(folder + "/" + sub)) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/" + sub)) {
    const std::string path = entry.path().string();
    digests[sub + "/" + entry.path().filename().string()] =
        Sha256Hex(entry.path().extension() == ".png" ? PngPicture(path) : ReadFileBytes(path));
  }
}

// The viewer's tiles of each cube: side, border, whether it has pixels, and its texels.
void AddViewerTiles(const std::string& cubePath, Digests& digests) {
  CubeFileReader reader;
  ASSERT_TRUE(reader.ReadFile(cubePath));
  for (const CubeFileCube& cube : reader.Cubes()) {
    ViewCube view;
    LoadViewCube(reader, cube, view);
    std::vector<std::uint8_t> bytes;
    AppendInt(bytes, view.sourceTileSide);
    for (const auto& face : view.tiles) {
      for (const ViewTile& tile : face) {
        AppendInt(bytes, tile.side);
        AppendInt(bytes, static_cast<std::int64_t>(tile.border * 65536));
        AppendInt(bytes, tile.hasPixels);
        for (std::uint32_t texel : tile.texels)
          AppendInt(bytes, texel);
      }
    }
    digests["viewer/cube" + std::to_string(cube.number)] = Sha256Hex(bytes);
  }
}

Digests MakePictures(const std::string& folder, const std::string& cubePath) {
  Digests digests;
  RunIn(folder, {"extract", cubePath, "-o", "faces", "--format", "tga"});
  AddFolder(folder, "faces", digests);
  RunIn(folder, {"extract", cubePath, "--equirect", "-o", "equirect", "--format", "tga"});
  AddFolder(folder, "equirect", digests);
  CubeFileReader reader;
  reader.ReadFile(cubePath);
  std::filesystem::create_directory(folder + "/render");
  for (const CubeFileCube& cube : reader.Cubes()) {
    for (const ViewDirection& view : kRenderViews) {
      const std::string name =
          "render/cube" + std::to_string(cube.number) + "_" + view.name + ".png";
      RunIn(folder, {"render", cubePath, "-o", name, "--cube", std::to_string(cube.number), "--yaw",
                     view.yaw, "--pitch", view.pitch, "--fov", view.fov, "--size", kRenderSize});
    }
  }
  AddFolder(folder, "render", digests);
  AddViewerTiles(cubePath, digests);
  return digests;
}

// The recorded table: case, picture, digest, one picture a line.
std::map<std::string, Digests> ReadTable() {
  std::map<std::string, Digests> table;
  std::istringstream in(ReadFileText(TestDataPath(kTableName)));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, picture, digest;
    fields >> name >> picture >> digest;
    table[name][picture] = digest;
  }
  return table;
}

void Record(const std::string& name, const Digests& digests) {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::map<std::string, Digests> table = ReadTable();
  table[name] = digests;
  std::string text = "# case\tpicture\tSHA-256 of its bytes (PNG: of its size and pixels)\n";
  for (const auto& [caseName, pictures] : table) {
    for (const auto& [picture, digest] : pictures)
      text += caseName + "\t" + picture + "\t" + digest + "\n";
  }
  WriteFile(TestDataPath(kTableName), text);
}

class PictureGoldenTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureGoldenTest, PicturesAreTheRecordedOnes) {
  const PictureCase& c = GetParam();
  TempDir dir;
  const std::string cubePath = BuildCube(c, dir.Path());
  ASSERT_FALSE(cubePath.empty()) << ReadFileText(dir / "messages.txt");
  // Every file a build writes passes inspect's checks, the palette's tables and indices
  // included; only the cut copy is damaged.
  EXPECT_EQ(RunIn(dir.Path(), {"inspect", cubePath}), c.name == "demo_truncated" ? 1 : 0)
      << ReadFileText(dir / "messages.txt");
  const Digests actual = MakePictures(dir.Path(), cubePath);
  if (std::getenv("PANOMIX_GOLDEN_RECORD") != nullptr) {
    Record(c.name, actual);
    return;
  }
  const std::map<std::string, Digests> table = ReadTable();
  const auto recorded = table.find(c.name);
  if (recorded == table.end()) {
    // A file without cubes has no pictures, and so no lines in the table.
    EXPECT_TRUE(actual.empty()) << "no record of " << c.name << " in tests/data/" << kTableName;
    return;
  }
  // Every picture by name, so that a failure says which one changed, went or came.
  for (const auto& [picture, digest] : recorded->second) {
    const auto found = actual.find(picture);
    EXPECT_TRUE(found != actual.end() && found->second == digest) << picture << " changed or went";
  }
  for (const auto& [picture, digest] : actual) {
    EXPECT_TRUE(recorded->second.count(picture)) << picture << " was not recorded";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureGoldenTest, ::testing::ValuesIn(PictureCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panomix::test
