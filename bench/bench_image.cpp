// Loading and writing 1024 x 1024 faces, against the plain cost of reading the same file's
// bytes from the page cache (BM_ReadFileBytes over the same file is the baseline).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/Tga.h"
#include "image/TgaTestSupport.h"
#include "pixel/Convert.h"

namespace {

using panomix::TgaImage;

constexpr int kSide = 1024;

// Two kinds of face. "photo": a clipped sky band over smooth colour with sensor noise, so
// that run-length packets are mostly long runs and raw packets of 128 (a photograph
// compresses little). "graphic": a flat band, a band of short colour steps and a noisy
// band, so that packets of every length appear (about 10 pixels per packet).
std::vector<std::uint8_t> MakeFace(bool photo) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
  std::uint32_t noise = 12345;
  const auto next = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return noise >> 24;
  };
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
      if (y < kSide * 3 / 10) {
        p[0] = 90;
        p[1] = 140;
        p[2] = static_cast<std::uint8_t>(200 + y / 64);
      } else if (photo) {
        p[0] = static_cast<std::uint8_t>(x / 8 + next() % 5);
        p[1] = static_cast<std::uint8_t>(y / 8 + next() % 5);
        p[2] = static_cast<std::uint8_t>((x + y) / 16 + next() % 5);
      } else if (y < kSide * 7 / 10) {
        p[0] = static_cast<std::uint8_t>(x / 6);
        p[1] = static_cast<std::uint8_t>(y / 5);
        p[2] = static_cast<std::uint8_t>((x + y) / 12);
      } else {
        p[0] = static_cast<std::uint8_t>(next());
        p[1] = static_cast<std::uint8_t>(next());
        p[2] = static_cast<std::uint8_t>(next());
      }
    }
  }
  return rgb;
}

// File bytes of the face: depth 16, 24 or 32; uncompressed or run-length; top-down or not.
std::vector<std::uint8_t> EncodeFace(const std::vector<std::uint8_t>& rgb, int bits, bool runLength,
                                     bool topDown) {
  panomix::test::Picture picture;
  picture.width = picture.height = kSide;
  picture.bitsPerPixel = bits;
  if (bits == 16) {
    picture.plane.resize(rgb.size() / 3 * 2);
    panomix::ConvertPixels(
        panomix::PixelView{picture.plane.data(), kSide, kSide, kSide, panomix::kLayout555},
        panomix::ConstPixelView{rgb.data(), kSide, kSide, kSide, panomix::kLayout888},
        panomix::ConvertOptions{});
  } else {
    picture.plane = rgb;
  }
  if (bits == 32) {
    picture.alpha.resize(static_cast<std::size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        picture.alpha[static_cast<std::size_t>(y) * kSide + x] =
            static_cast<std::uint8_t>(y < kSide / 2 ? 255 : x / 4);
      }
    }
  }
  return panomix::test::MakePictureFile(picture, runLength, !topDown);
}

struct FaceFiles {
  std::string folder;
  std::vector<std::uint8_t> rgb;

  FaceFiles() : rgb(MakeFace(true)) {
    char pattern[] = "/tmp/panomix-bench-XXXXXX";
    folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    const std::vector<std::uint8_t> graphic = MakeFace(false);
    struct Variant {
      const char* name;
      const std::vector<std::uint8_t>* face;
      int bits;
      bool runLength;
      bool topDown;
    };
    for (const Variant& v :
         {Variant{"raw24", &rgb, 24, false, true}, Variant{"rle24", &rgb, 24, true, true},
          Variant{"rle24_graphic", &graphic, 24, true, true},
          Variant{"raw24_bottom_up", &rgb, 24, false, false},
          Variant{"raw32", &rgb, 32, false, true}, Variant{"rle32", &rgb, 32, true, true},
          Variant{"raw16", &rgb, 16, false, true}, Variant{"rle16", &rgb, 16, true, true}}) {
      const std::vector<std::uint8_t> bytes = EncodeFace(*v.face, v.bits, v.runLength, v.topDown);
      std::FILE* file = std::fopen(Path(v.name).c_str(), "wb");
      if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      }
    }
  }
  ~FaceFiles() {
    std::error_code ignored;
    if (folder != "/tmp") std::filesystem::remove_all(folder, ignored);
  }
  std::string Path(const std::string& name) const { return folder + "/" + name + ".tga"; }
};

const FaceFiles& Faces() {
  static const FaceFiles faces;
  return faces;
}

// The baseline: open the file and read all of its bytes into a buffer that is kept.
void BM_ReadFileBytes(benchmark::State& state, const char* name) {
  const std::string path = Faces().Path(name);
  const std::size_t size = std::filesystem::file_size(path);
  std::vector<std::uint8_t> buffer(size);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const std::size_t got = std::fread(buffer.data(), 1, size, file);
    std::fclose(file);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Loading into one record handed back each time, as a run of loads does.
void BM_LoadFileReused(benchmark::State& state, const char* name) {
  const std::string path = Faces().Path(name);
  TgaImage* image = panomix::TgaLoadFile(path.c_str(), nullptr);
  if (image == nullptr) {
    state.SkipWithError("the face did not load");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(panomix::TgaLoadFile(path.c_str(), image));
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
  panomix::TgaFree(image);
}

// Loading into a new record each time, as the face loader does.
void BM_LoadFileNew(benchmark::State& state, const char* name) {
  const std::string path = Faces().Path(name);
  for (auto _ : state) {
    TgaImage* image = panomix::TgaLoadFile(path.c_str(), nullptr);
    benchmark::DoNotOptimize(image);
    panomix::TgaFree(image);
  }
}

void BM_Write24(benchmark::State& state) {
  const std::string path = Faces().folder + "/written.tga";
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        panomix::TgaWrite24(Faces().rgb.data(), kSide, kSide, 0, path.c_str()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Faces().rgb.size()));
}

BENCHMARK_CAPTURE(BM_ReadFileBytes, raw24, "raw24")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, raw24, "raw24")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, raw24_bottom_up, "raw24_bottom_up")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileNew, raw24, "raw24")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, rle24, "rle24")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, rle24, "rle24")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, rle24_graphic, "rle24_graphic")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, rle24_graphic, "rle24_graphic")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, raw32, "raw32")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, raw32, "raw32")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, rle32, "rle32")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, rle32, "rle32")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, raw16, "raw16")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, raw16, "raw16")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, rle16, "rle16")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFileReused, rle16, "rle16")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write24)->Unit(benchmark::kMicrosecond);

}  // namespace
