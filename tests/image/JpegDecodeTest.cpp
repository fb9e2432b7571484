// The JPEG decoder's bounds: the work a progressive file may ask for, the memory a forged
// header may ask for, and the reason a decode that runs out of memory gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "TgaTestSupport.h"
#include "image/ImageLoad.h"
#include "image/TgaMemory.h"
#include "support/TestSupport.h"

namespace panomix::test {
namespace {

// A progressive 16x16 grey JPEG of `scans` scans (at most 128): the DC coefficient's high
// bits, then each AC coefficient's high bits alone, then the low bits in the same order.
// Every prefix of that script is a valid file.
Bytes ProgressiveJpeg(int scans) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  std::vector<jpeg_scan_info> script;
  for (int refine = 0; refine < 2; ++refine) {
    for (int k = 0; k < 64; ++k)
      script.push_back({1, {0}, k, k, refine, 1 - refine});
  }
  script.resize(static_cast<std::size_t>(scans));
  info.scan_info = script.data();
  info.num_scans = scans;
  jpeg_start_compress(&info, TRUE);
  std::uint8_t row[16];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      row[x] = static_cast<std::uint8_t>(x * 16 + y * 7);
    JSAMPROW rows[] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// No camera or image program writes more than a few dozen scans; beyond 64 a file is
// refused by name instead of costing a pass over the image per scan.
TEST(JpegScanLimitTest, RefusesMoreScansThanAnyEncoderWrites) {
  struct Case {
    int scans;
    bool loads;
  };
  for (const Case& test : {Case{10, true}, Case{64, true}, Case{65, false}, Case{128, false}}) {
    SCOPED_TRACE(test.scans);
    ImageLoadError why;
    TgaPtr image(LoadImageBytes(ProgressiveJpeg(test.scans), nullptr, &why));
    EXPECT_EQ(image != nullptr, test.loads) << why.reason;
    if (test.loads) continue;
    EXPECT_EQ(why.kind, ImageLoadErrorKind::kUnsupported);
    EXPECT_NE(why.reason.find("more than 64 progressive scans"), std::string::npos) << why.reason;
  }
}

// The bytes of tests/data's baseline JPEG with the size in its frame header replaced.
Bytes WithFrameSize(Bytes jpeg, int width, int height) {
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no baseline frame header";
  return jpeg;
}

// Peak resident memory of this process in KiB, from `clear` on.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// A few KB whose header says 26000x13000 (about 1 GB of planes) cost what their rows
// fill, not the gigabyte: the planes' pages are untouched until rows arrive.
TEST(JpegMemoryTest, AForgedSizeCostsOnlyTheRowsTheFileHolds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer's own bookkeeping touches the blocks it hands out";
#endif
#endif
  const Bytes forged =
      WithFrameSize(ReadFileBytes(TestDataPath("images/jpeg_baseline.jpg")), 26000, 13000);
  if (!ResetPeak()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
  const long before = PeakKiB();
  ImageLoadError why;
  TgaPtr image(LoadImageBytes(forged, nullptr, &why));
  const long grown = PeakKiB() - before;
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(why.kind, ImageLoadErrorKind::kCorrupt) << why.reason;
  // The plane alone would be 1014000000 bytes; libjpeg's row buffers take a few MB.
  EXPECT_LT(grown, 64 * 1024) << "KiB";
}

// Makes every block of at least `kLarge` bytes fail, as a machine out of memory would.
class FailingLargeAllocations {
 public:
  static constexpr std::size_t kLarge = 1024;
  FailingLargeAllocations() { previous_ = SetTgaAllocateFunction(&Allocate); }
  ~FailingLargeAllocations() { SetTgaAllocateFunction(previous_); }

 private:
  static void* Allocate(std::size_t size) { return size >= kLarge ? nullptr : std::malloc(size); }
  TgaAllocateFunction previous_;
};

// A JPEG that runs out of memory says so, as a JPEG: it is not taken for a damaged TGA.
TEST(JpegMemoryTest, OutOfMemoryIsNamedAsSuch) {
  const std::string path = TestDataPath("images/jpeg_baseline.jpg");
  FailingLargeAllocations failing;
  ImageLoadError why;
  TgaPtr image(LoadImageOrTgaFile(path.c_str(), nullptr, &why));
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(why.kind, ImageLoadErrorKind::kOutOfMemory);
  EXPECT_EQ(why.tgaRefusal, TgaRefusal::kNone);
  EXPECT_EQ(why.reason, "out of memory for the planes of a 40x24 image (2880 bytes)");
}

}  // namespace
}  // namespace panomix::test
