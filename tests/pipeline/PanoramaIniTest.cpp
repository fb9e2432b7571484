// Builds from photos alone: which files count as photos, and the dialog's worker building a
// dropped photo into the cube file beside it.
#include "pipeline/PanoramaIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "image/Tga.h"
#include "pipeline/BuildDriver.h"
#include "pixel/PixelFormat.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::FileExists;
using test::TempDir;
using test::WriteFile;

// A 2:1 panorama of bands, written as a true-colour TGA.
void WritePanorama(const std::string& path) {
  constexpr int kWidth = 512;
  constexpr int kHeight = 256;
  std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(x / 2);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>((x / 32 + y / 32) % 2 * 200);
    }
  }
  ASSERT_EQ(TgaWrite24(rgb.data(), kWidth, kHeight, 0, path.c_str()), 1);
}

TEST(PanoramaIniTest, ImagesAreKnownByContentAndNothingElseIsOne) {
  TempDir dir;
  WritePanorama(dir / "photo.ini");  // an image whatever its name
  WriteFile(dir / "cubes.tga", "\n\n\n[General]\nTotalCubes=1\n");
  WriteFile(dir / "empty.jpg", "");
  ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0755), 0);
  struct Case {
    std::string path;
    bool image;
  };
  const Case cases[] = {
      {dir / "photo.ini", true},
      {dir / "cubes.tga", false},  // an INI that starts with line ends
                                   // is no TGA
      {dir / "empty.jpg", false},
      {dir / "folder.png", false},
      {dir / "missing.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsImageFile(c.path), c.image);
  }
}

TEST(PanoramaIniTest, UnreadablePhotoIsReportedAndNothingIsWritten) {
  TempDir dir;
  WriteFile(dir / "cut.tga", std::string("\0\0\2", 3));
  EXPECT_FALSE(BuildFromPanoramas({dir / "cut.tga"}, PanoramaDefaults(), dir / "cut.cub", nullptr));
  EXPECT_FALSE(FileExists(dir / "cut.cub"));
}

}  // namespace
}  // namespace panomix
