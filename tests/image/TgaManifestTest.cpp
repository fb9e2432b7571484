// The TGA files written by other tools, checked against what independent decoders made of
// them (tests/data/tga/MANIFEST.tsv and README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "TgaTestSupport.h"
#include "image/Tga.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

// One row of tga/MANIFEST.tsv, kept as text: the test builds the same text from a loaded image
// ("WxH", bits as decimal) and compares strings, so a number written differently in the table
// fails the row.
struct ManifestRow {
  std::string file;
  std::string licence;
  std::string depth;
  std::string size;  // "WxH"
  std::string expect;
  std::string rgbHash;
  std::string alphaHash;
  std::string raw555Hash;

  // Prefix tests: "LOAD" or "REFUSE" may be followed by more words; a row starting with neither
  // fails the assertion in the manifest test.
  bool MustLoad() const { return expect.rfind("LOAD", 0) == 0; }
  bool MustRefuse() const { return expect.rfind("REFUSE", 0) == 0; }
};

// Test names and messages show the file, not the bytes of the row.
void PrintTo(const ManifestRow& row, std::ostream* out) {
  *out << row.file;
}

// Rows come back in table order, each field looked up by column heading; both the parameterised
// suites and the listing test read the table through here.
std::vector<ManifestRow> ReadManifest() {
  std::vector<ManifestRow> rows;
  ForEachTableRow(ReadFileText(TestDataPath("tga/MANIFEST.tsv")), [&rows](const TableRow& field) {
    rows.push_back({field("file"), field("licence"), field("depth"), field("width_x_height"),
                    field("expect"), field("rgb_sha256"), field("alpha_sha256"),
                    field("raw555_sha256")});
  });
  return rows;
}

// Why each file that must be refused is refused.
const std::map<std::string, TgaRefusal> kRefusalReasons = {
    {"im_rose_raw24_bl_truncated.tga", TgaRefusal::kTruncatedPixels},
    {"pillow_200x32_l_tl_raw.tga", TgaRefusal::kBadImageType},
    {"pillow_200x32_la_tl_rle.tga", TgaRefusal::kBadImageType},
    {"pillow_200x32_p_bl_rle.tga", TgaRefusal::kBadImageType},
    {"truevision_cbw8.tga", TgaRefusal::kBadImageType},
    {"truevision_ucm8.tga", TgaRefusal::kBadImageType},
};

// 555 words as 8-bit red, green, blue, each channel widened as v * 255 / 31 (rounded
// down), the expansion the reference decoder used for its hashes.
Bytes ExpandWords(const Bytes& words) {
  // Words are little-endian, and a trailing odd byte is ignored by the loop bound. For example,
  // bytes 0x00 0x7C give word 0x7C00, so red is 31 * 255 / 31 = 255 and green and blue are 0; a
  // channel of 16 gives 4080 / 31 = 131.
  Bytes rgb;
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const unsigned word = words[i] | (words[i + 1] << 8);
    // Shifts 10, 5, 0 give red, green, blue in that order; the mask of 31 drops bit 15, so the
    // stored top bit never reaches the hash.
    for (int shift : {10, 5, 0})
      rgb.push_back(static_cast<std::uint8_t>(((word >> shift) & 31) * 255 / 31));
  }
  return rgb;
}

// Each manifest file is loaded by all three routes, and all must agree with the same row.
enum class Route { kFile, kSeekableStream, kUnseekableStream };

// The stream routes read the whole file into memory first and differ only in whether the stream
// can seek; the return after the switch is reached only for a value outside the enum.
TgaImage* LoadBy(Route route, const std::string& path, TgaImage* reuse, TgaRefusal* why) {
  switch (route) {
    case Route::kFile:
      return TgaLoadFile(path.c_str(), reuse, why);
    case Route::kSeekableStream:
      return LoadBytes(ReadFileBytes(path), StreamKind::kSeekable, reuse, why);
    case Route::kUnseekableStream:
      return LoadBytes(ReadFileBytes(path), StreamKind::kUnseekable, reuse, why);
  }
  return nullptr;
}

const char* RouteName(Route route) {
  switch (route) {
    case Route::kFile:
      return "file";
    case Route::kSeekableStream:
      return "seekable stream";
    case Route::kUnseekableStream:
      return "unseekable stream";
  }
  return "";
}

class TgaManifestTest : public testing::TestWithParam<ManifestRow> {};

// A refused row must be refused on every route with the reason from kRefusalReasons; a loaded row
// must match size, depth and hashes on every route.
TEST_P(TgaManifestTest, DecodesAsTheReferenceDecodersDid) {
  const ManifestRow& row = GetParam();
  const std::string path = TestDataPath("tga/" + row.file);
  ASSERT_TRUE(FileExists(path));
  ASSERT_FALSE(row.licence.empty()) << "every file keeps its licence";
  ASSERT_TRUE(row.MustLoad() || row.MustRefuse()) << row.expect;

  for (Route route : {Route::kFile, Route::kSeekableStream, Route::kUnseekableStream}) {
    SCOPED_TRACE(RouteName(route));
    TgaRefusal why = TgaRefusal::kNone;
    TgaPtr image(LoadBy(route, path, nullptr, &why));
    if (row.MustRefuse()) {
      EXPECT_EQ(image, nullptr);
      const auto reason = kRefusalReasons.find(row.file);
      ASSERT_NE(reason, kRefusalReasons.end()) << "no expected reason for " << row.file;
      EXPECT_EQ(why, reason->second) << TgaRefusalText(why);
      // A refused row has no planes to check, so the rest of this route's checks are skipped.
      continue;
    }
    ASSERT_NE(image, nullptr) << TgaRefusalText(why);
    EXPECT_EQ(why, TgaRefusal::kNone);
    EXPECT_EQ(std::to_string(image->width) + "x" + std::to_string(image->height), row.size);
    EXPECT_EQ(std::to_string(image->bitsPerPixel), row.depth);
    // Bit 0x20 is set on every loaded record, whatever row order the file used, so the hashes are
    // taken over a top-first plane.
    EXPECT_TRUE(image->descriptor & 0x20);
    const Bytes plane = PlaneOf(*image);
    // 16-bit planes hold the file's words as stored, so they are hashed raw against raw555 and,
    // once widened by ExpandWords, against the rgb hash.
    if (image->bitsPerPixel == 16) {
      EXPECT_EQ(image->alpha, nullptr);
      EXPECT_EQ(Sha256Hex(plane), row.raw555Hash);
      EXPECT_EQ(Sha256Hex(ExpandWords(plane)), row.rgbHash);
    } else {
      EXPECT_EQ(Sha256Hex(plane), row.rgbHash);
    }
    // Only 32-bit images carry an alpha plane; for any other depth the table must say "-" rather
    // than hold a hash that is never checked.
    if (image->bitsPerPixel == 32) {
      EXPECT_EQ(Sha256Hex(AlphaOf(*image)), row.alphaHash);
    } else {
      EXPECT_EQ(row.alphaHash, "-");
    }
  }
}

// Written back out and loaded again, every loadable file gives the same planes.
class TgaRoundTripTest : public testing::TestWithParam<ManifestRow> {};

TEST_P(TgaRoundTripTest, SurvivesARoundTripThroughTheWriter) {
  const ManifestRow& row = GetParam();
  TgaPtr original(TgaLoadFile(TestDataPath("tga/" + row.file).c_str(), nullptr));
  ASSERT_NE(original, nullptr);
  TempDir dir;
  const std::string copy = dir / "copy.tga";
  // The copy is loaded back from this path, so the record's name is pointed at the temporary file
  // before writing; snprintf keeps it within the buffer.
  std::snprintf(original->name, sizeof original->name, "%s", copy.c_str());
  TgaRefusal why = TgaRefusal::kNone;
  ASSERT_EQ(TgaWriteImage(original.get(), 0, 0x3E0, &why), 1) << TgaRefusalText(why);
  // After the write the record's descriptor holds exactly 0x20, no other bits.
  EXPECT_EQ(original->descriptor, 0x20);

  TgaPtr again(TgaLoadFile(copy.c_str(), nullptr, &why));
  ASSERT_NE(again, nullptr) << TgaRefusalText(why);
  EXPECT_EQ(again->width, original->width);
  EXPECT_EQ(again->height, original->height);
  EXPECT_EQ(again->bitsPerPixel, original->bitsPerPixel);
  EXPECT_TRUE(again->descriptor & 0x20);
  EXPECT_EQ(PlaneOf(*again), PlaneOf(*original));
  EXPECT_EQ(AlphaOf(*again), AlphaOf(*original));
}

// Drops the extension and turns every non-alphanumeric character into '_', as test names need,
// e.g. "im_rose_raw24_bl_id.tga" gives "im_rose_raw24_bl_id"; names that differ only in
// punctuation would collide.
std::string RowName(const testing::TestParamInfo<ManifestRow>& info) {
  std::string name = info.param.file.substr(0, info.param.file.rfind('.'));
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
}

// Only rows that must load can be written back out.
std::vector<ManifestRow> LoadableRows() {
  std::vector<ManifestRow> rows = ReadManifest();
  std::erase_if(rows, [](const ManifestRow& row) { return !row.MustLoad(); });
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Files, TgaManifestTest, testing::ValuesIn(ReadManifest()), RowName);
INSTANTIATE_TEST_SUITE_P(Files, TgaRoundTripTest, testing::ValuesIn(LoadableRows()), RowName);

// Only .tga files are counted, so the README and the manifest itself are left out; the non-empty
// check stops an empty folder and an empty table from passing as equal lists.
TEST(TgaManifestFilesTest, ManifestListsEveryFileInTheFolder) {
  std::vector<std::string> listed;
  for (const ManifestRow& row : ReadManifest())
    listed.push_back(row.file);
  std::vector<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("tga"))) {
    if (entry.path().extension() == ".tga") present.push_back(entry.path().filename().string());
  }
  std::sort(listed.begin(), listed.end());
  std::sort(present.begin(), present.end());
  EXPECT_FALSE(present.empty());
  EXPECT_EQ(listed, present);
}

// The pairs the README names: two encodings (order, compression, depth, image ID) of one
// picture must give the same plane.
TEST(TgaManifestFilesTest, ReadmePairsDecodeAlike) {
  // The pairs section starts at a line beginning "Pairs that must decode"; within it, each "- `"
  // line must quote exactly two names, blank lines are passed over, and the first other non-empty
  // line ends it. For example, "- `a` with `b`" gives the pair a.tga and b.tga.
  const std::vector<std::string> lines = SplitLines(ReadFileText(TestDataPath("tga/README.md")));
  std::vector<std::pair<std::string, std::string>> pairs;
  bool inPairs = false;
  for (const std::string& line : lines) {
    if (line.rfind("Pairs that must decode", 0) == 0) {
      inPairs = true;
    } else if (inPairs && line.rfind("- `", 0) == 0) {
      std::vector<std::string> quoted;
      // Collects each span between a pair of backticks; an unmatched last backtick ends the scan.
      for (std::size_t at = line.find('`'); at != std::string::npos;) {
        const std::size_t end = line.find('`', at + 1);
        if (end == std::string::npos) break;
        quoted.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('`', end + 1);
      }
      ASSERT_EQ(quoted.size(), 2u) << line;
      pairs.emplace_back(quoted[0] + ".tga", quoted[1] + ".tga");
    } else if (inPairs && !line.empty()) {
      break;
    }
  }
  // An empty list would pass every check below, so a missing or renamed heading fails here.
  ASSERT_FALSE(pairs.empty());
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first + " and " + second);
    TgaPtr a(TgaLoadFile(TestDataPath("tga/" + first).c_str(), nullptr));
    TgaPtr b(TgaLoadFile(TestDataPath("tga/" + second).c_str(), nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(PlaneOf(*a), PlaneOf(*b));
    // A 24-bit and a 32-bit file can be paired, since both planes hold 3 bytes a pixel; alpha is
    // compared only when both sides have it.
    if (a->bitsPerPixel == 32 && b->bitsPerPixel == 32) {
      EXPECT_EQ(AlphaOf(*a), AlphaOf(*b));
    }
  }
}

// Every manifest check compares Sha256Hex output to stored hex, so the helper is checked against
// known SHA-256 digests of an empty input, a short one and a two-block one.
TEST(TgaManifestFilesTest, HashHelperMatchesKnownDigests) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex(Bytes(abc.begin(), abc.end())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits in the first padding block.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex(Bytes(two.begin(), two.end())),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace panomix::test
