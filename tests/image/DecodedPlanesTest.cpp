// Every image file the tests hold, loaded as a build loads a face or a sample, gives the
// planes it gave when tests/data/decoded-planes.tsv was written: the decoders may be
// rearranged, but no pixel a user already gets may change. JPEG decodes are pinned here
// too; the manifest next to the files only bounds their error.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "TgaTestSupport.h"
#include "image/ImageLoad.h"
#include "support/Sha256.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

constexpr const char* kTable = "decoded-planes.tsv";
const char* const kFolders[] = {"images", "tga"};

struct Decoded {
  std::string result;  // WIDTHxHEIGHT/BITS, or "refused" and the kind
  std::string rgbHash = "-";
  std::string alphaHash = "-";
};

std::string KindName(ImageLoadErrorKind kind) {
  switch (kind) {
    case ImageLoadErrorKind::kCorrupt:
      return "corrupt";
    case ImageLoadErrorKind::kTooLarge:
      return "too-large";
    case ImageLoadErrorKind::kUnsupported:
      return "unsupported";
    case ImageLoadErrorKind::kUnknownFormat:
      return "unknown-format";
    default:
      return "other";
  }
}

Decoded DecodeAsABuildDoes(const std::string& relative) {
  const std::string path = TestDataPath(relative);
  ImageLoadError why;
  TgaPtr image(LoadImageOrTgaFile(path.c_str(), nullptr, &why));
  if (image == nullptr) return {"refused " + KindName(why.kind)};
  Decoded decoded{std::to_string(image->width) + "x" + std::to_string(image->height) + "/" +
                  std::to_string(image->bitsPerPixel)};
  decoded.rgbHash = Sha256Hex(PlaneOf(*image));
  if (image->bitsPerPixel == 32) decoded.alphaHash = Sha256Hex(AlphaOf(*image));
  return decoded;
}

std::map<std::string, Decoded> ReadTable() {
  std::map<std::string, Decoded> rows;
  ForEachTableRow(ReadFileText(TestDataPath(kTable)), [&rows](const TableRow& field) {
    rows[field("file")] = {field("result"), field("rgb_sha256"), field("alpha_sha256")};
  });
  return rows;
}

std::set<std::string> ImageFilesOnDisk() {
  std::set<std::string> files;
  for (const char* folder : kFolders) {
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath(folder))) {
      const std::string name = entry.path().filename().string();
      const std::string extension = entry.path().extension().string();
      if (extension == ".tga" || extension == ".png" || extension == ".jpg" ||
          extension == ".tif") {
        files.insert(std::string(folder) + "/" + name);
      }
    }
  }
  return files;
}

TEST(DecodedPlanesTest, EveryFileDecodesAsItDidWhenPinned) {
  const std::map<std::string, Decoded> table = ReadTable();
  const std::set<std::string> files = ImageFilesOnDisk();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Decoded got = DecodeAsABuildDoes(file);
    const auto row = table.find(file);
    if (row == table.end()) {
      ADD_FAILURE() << "not pinned; its row would be:\n"
                    << file << '\t' << got.result << '\t' << got.rgbHash << '\t' << got.alphaHash;
      continue;
    }
    EXPECT_EQ(got.result, row->second.result);
    EXPECT_EQ(got.rgbHash, row->second.rgbHash);
    EXPECT_EQ(got.alphaHash, row->second.alphaHash);
  }
  for (const auto& [file, decoded] : table) {
    EXPECT_TRUE(files.contains(file)) << file << " is pinned but no longer in tests/data";
  }
}

}  // namespace
}  // namespace panomix::test
