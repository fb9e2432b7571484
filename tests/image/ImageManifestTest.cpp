// The image files other programs wrote (tests/data/images/MANIFEST.tsv and README.md),
// checked against the pattern they were written from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "TgaTestSupport.h"
#include "image/ImageLoad.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

struct ImageRow {
  std::string file;
  std::string command;
  std::string width;
  std::string height;
  std::string expect;  // LOAD, NEAR <reference file>, REFUSE <kind> [<word in the reason>]
  std::string rgbHash;
  std::string alphaHash;

  std::string Path() const { return TestDataPath("images/" + file); }
  std::string Word(std::size_t n) const {
    std::istringstream in(expect);
    std::string word;
    for (std::size_t i = 0; i <= n; ++i)
      if (!(in >> word)) return {};
    return word;
  }
};

void PrintTo(const ImageRow& row, std::ostream* out) {
  *out << row.file;
}

std::vector<ImageRow> ReadManifest() {
  std::vector<ImageRow> rows;
  ForEachTableRow(
      ReadFileText(TestDataPath("images/MANIFEST.tsv")), [&rows](const TableRow& field) {
        rows.push_back({field("file"), field("command"), field("width"), field("height"),
                        field("expect"), field("rgb_sha256"), field("alpha_sha256")});
      });
  return rows;
}

std::vector<ImageRow> RowsExpecting(const std::string& first) {
  std::vector<ImageRow> rows = ReadManifest();
  std::erase_if(rows, [&](const ImageRow& row) { return row.Word(0) != first; });
  return rows;
}

std::vector<ImageRow> RowsToCut() {
  std::vector<ImageRow> rows = ReadManifest();
  std::erase_if(rows, [](const ImageRow& row) {
    return row.Word(0) == "REFUSE" || row.file.starts_with("../");
  });
  return rows;
}

std::string RowName(const testing::TestParamInfo<ImageRow>& info) {
  std::string name = info.param.file.substr(0, info.param.file.rfind('.'));
  name = name.substr(name.rfind('/') + 1);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
}

TgaPtr Load(const std::string& path, ImageLoadError& why) {
  return TgaPtr(LoadImageFile(path.c_str(), nullptr, &why));
}

// Lossless files decode to the pattern exactly, from a file and from memory alike.
class LosslessImageTest : public testing::TestWithParam<ImageRow> {};

TEST_P(LosslessImageTest, DecodesToThePattern) {
  const ImageRow& row = GetParam();
  ImageLoadError why;
  TgaPtr image = Load(row.Path(), why);
  ASSERT_NE(image, nullptr) << ImageLoadMessage(row.Path().c_str(), why);
  EXPECT_EQ(why.kind, ImageLoadErrorKind::kNone);
  EXPECT_EQ(std::to_string(image->width), row.width);
  EXPECT_EQ(std::to_string(image->height), row.height);
  EXPECT_EQ(image->bitsPerPixel, row.alphaHash == "-" ? 24 : 32);
  EXPECT_EQ(image->descriptor & 0x20, 0x20);
  EXPECT_EQ(Sha256Hex(PlaneOf(*image)), row.rgbHash);
  EXPECT_EQ(Sha256Hex(AlphaOf(*image)), row.alphaHash == "-" ? Sha256Hex({}) : row.alphaHash);
  EXPECT_STREQ(image->name, row.Path().c_str());

  TgaPtr fromMemory(LoadImageBytes(ReadFileBytes(row.Path()), nullptr, &why));
  ASSERT_NE(fromMemory, nullptr) << why.reason;
  EXPECT_EQ(PlaneOf(*fromMemory), PlaneOf(*image));
  EXPECT_EQ(AlphaOf(*fromMemory), AlphaOf(*image));
}

// A file cut anywhere inside is refused with a reason, never shown in part. The TGA files
// from the folder next door are left out: some end in an extension area after the pixels,
// where a cut takes nothing from the image.
class CutImageTest : public testing::TestWithParam<ImageRow> {};

TEST_P(CutImageTest, IsRefused) {
  const ImageRow& row = GetParam();
  const Bytes bytes = ReadFileBytes(row.Path());
  for (std::size_t keep : {bytes.size() / 4, bytes.size() / 2, bytes.size() * 3 / 4}) {
    SCOPED_TRACE("first " + std::to_string(keep) + " of " + std::to_string(bytes.size()));
    ImageLoadError why;
    TgaPtr image(LoadImageBytes(std::span(bytes).first(keep), nullptr, &why));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(why.kind, ImageLoadErrorKind::kCorrupt);
    EXPECT_FALSE(why.reason.empty());
  }
}

// JPEG is lossy: the decode stays near the lossless file of the same pattern.
// Quality 95 files of a smooth pattern: measured worst 8 and mean 0.92 (baseline); a decoder
// that turns CMYK, grey or rows wrongly misses both by far.
constexpr int kWorstJpegError = 12;
constexpr double kMeanJpegError = 2.0;

class LossyImageTest : public testing::TestWithParam<ImageRow> {};

TEST_P(LossyImageTest, DecodesNearThePattern) {
  const ImageRow& row = GetParam();
  ImageLoadError why;
  TgaPtr image = Load(row.Path(), why);
  ASSERT_NE(image, nullptr) << ImageLoadMessage(row.Path().c_str(), why);
  TgaPtr reference = Load(TestDataPath("images/" + row.Word(1)), why);
  ASSERT_NE(reference, nullptr) << why.reason;
  EXPECT_EQ(Sha256Hex(PlaneOf(*reference)), row.rgbHash);
  ASSERT_EQ(image->width, reference->width);
  ASSERT_EQ(image->height, reference->height);
  EXPECT_EQ(image->bitsPerPixel, 24);
  const Bytes got = PlaneOf(*image);
  const Bytes want = PlaneOf(*reference);
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const int error = std::abs(got[i] - want[i]);
    worst = std::max(worst, error);
    total += error;
  }
  EXPECT_LE(worst, kWorstJpegError);
  EXPECT_LE(total / got.size(), kMeanJpegError);
}

// Each damaged or oversized file is refused for its own reason, and the message names it.
class RefusedImageTest : public testing::TestWithParam<ImageRow> {};

TEST_P(RefusedImageTest, IsRefusedWithTheFileAndTheReason) {
  const ImageRow& row = GetParam();
  const std::map<std::string, ImageLoadErrorKind> kinds = {
      {"corrupt", ImageLoadErrorKind::kCorrupt}, {"too-large", ImageLoadErrorKind::kTooLarge}};
  ASSERT_TRUE(kinds.contains(row.Word(1))) << row.expect;
  const std::map<std::string, std::string> reasons = {
      {"65535", "sides above 65535 are refused"},
      {"32767", "Panomix holds images up to 32767 a side"},
      {"bytes", "more than the 1073741824 Panomix allows"}};

  ImageLoadError why;
  TgaPtr image = Load(row.Path(), why);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(why.kind, kinds.at(row.Word(1))) << why.reason;
  if (!row.Word(2).empty()) {
    EXPECT_NE(why.reason.find(reasons.at(row.Word(2))), std::string::npos) << why.reason;
  }
  const std::string message = ImageLoadMessage(row.Path().c_str(), why);
  EXPECT_NE(message.find(row.Path()), std::string::npos) << message;
  EXPECT_NE(message.find(why.reason), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Files, LosslessImageTest, testing::ValuesIn(RowsExpecting("LOAD")),
                         RowName);
INSTANTIATE_TEST_SUITE_P(Files, CutImageTest, testing::ValuesIn(RowsToCut()), RowName);
INSTANTIATE_TEST_SUITE_P(Files, LossyImageTest, testing::ValuesIn(RowsExpecting("NEAR")), RowName);
INSTANTIATE_TEST_SUITE_P(Files, RefusedImageTest, testing::ValuesIn(RowsExpecting("REFUSE")),
                         RowName);

TEST(ImageManifestFilesTest, ManifestListsEveryFileInTheFolder) {
  std::vector<std::string> listed;
  for (const ImageRow& row : ReadManifest()) {
    EXPECT_FALSE(row.command.empty()) << row.file;
    if (!row.file.starts_with("../")) listed.push_back(row.file);
  }
  std::vector<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("images"))) {
    const std::string name = entry.path().filename().string();
    if (name != "MANIFEST.tsv" && name != "README.md" && name != "make-images.py") {
      present.push_back(name);
    }
  }
  std::sort(listed.begin(), listed.end());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(listed, present);
}

}  // namespace
}  // namespace panomix::test
