// Helpers for bench/projection-vs-tools.sh: renders the analytic scene as a panorama and
// straight into faces, and measures faces made by any tool against the direct ones.
//
//   projection_tool scene WIDTH SAMPLES OUT.ppm
//   projection_tool direct SIDE SAMPLES OUTPREFIX        (OUTPREFIX1.ppm .. 6.ppm)
//   projection_tool compare DIRECTPREFIX [--tiled] [--align] FACE1 .. FACE6
//
// compare reads six binary PPM faces in Panomix's face order. --tiled takes them as
// stored faces with tile borders and compares their picture pixels only; --align tries
// the eight turns and mirrors of each face and keeps the best, printing which one it took.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/AnalyticScene.h"

namespace {

using panomix::test::PsnrMeter;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

bool ReadPpm(const std::string& path, Picture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  int maxValue = 0;
  const bool header =
      std::fscanf(file, "P6 %d %d %d", &picture.width, &picture.height, &maxValue) == 3 &&
      std::fgetc(file) != EOF && maxValue == 255 && picture.width > 0 && picture.height > 0 &&
      picture.width <= 65535 && picture.height <= 65535;
  bool read = false;
  if (header) {
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    read = std::fread(picture.rgb.data(), 1, picture.rgb.size(), file) == picture.rgb.size();
  }
  std::fclose(file);
  return read;
}

bool WritePpm(const std::string& path, const std::uint8_t* rgb, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  const bool written = std::fwrite(rgb, 1, bytes, file) == bytes;
  return std::fclose(file) == 0 && written;
}

// One of the eight turns and mirrors of a square picture: bit 0 mirrors, bits 1-2 turn.
std::vector<std::uint8_t> Transformed(const std::vector<std::uint8_t>& rgb, int side, int kind) {
  std::vector<std::uint8_t> out(rgb.size());
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      int sx = (kind & 1) ? side - 1 - x : x, sy = y;
      for (int t = 0; t < kind / 2; ++t) {
        const int nx = sy, ny = side - 1 - sx;
        sx = nx;
        sy = ny;
      }
      std::memcpy(&out[(static_cast<std::size_t>(y) * side + x) * 3],
                  &rgb[(static_cast<std::size_t>(sy) * side + sx) * 3], 3);
    }
  }
  return out;
}

int Compare(int argc, char** argv) {
  const std::string direct = argv[2];
  bool tiled = false, align = false;
  std::vector<std::string> faces;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tiled") == 0) {
      tiled = true;
    } else if (std::strcmp(argv[i], "--align") == 0) {
      align = true;
    } else {
      faces.push_back(argv[i]);
    }
  }
  if (faces.size() != 6) {
    std::fprintf(stderr, "compare needs six faces\n");
    return 2;
  }
  PsnrMeter all;
  for (int face = 1; face <= 6; ++face) {
    Picture truth, made;
    const std::string truthPath = direct + std::to_string(face) + ".ppm";
    if (!ReadPpm(truthPath, truth) || !ReadPpm(faces[face - 1], made)) {
      std::fprintf(stderr, "cannot read %s or %s\n", truthPath.c_str(), faces[face - 1].c_str());
      return 1;
    }
    std::vector<std::uint8_t> pixels = made.rgb;
    if (tiled) pixels = panomix::test::PictureOfTiledFace(made.rgb.data(), made.width);
    if (pixels.size() != truth.rgb.size()) {
      std::fprintf(stderr, "face %d: %s is not the size of %s\n", face, faces[face - 1].c_str(),
                   truthPath.c_str());
      return 1;
    }
    int best = 0;
    double bestPsnr = -1;
    for (int kind = 0; kind < (align ? 8 : 1); ++kind) {
      const std::vector<std::uint8_t> turned = Transformed(pixels, truth.width, kind);
      PsnrMeter one;
      one.Add(turned.data(), truth.rgb.data(), truth.rgb.size());
      if (one.Psnr() > bestPsnr) {
        bestPsnr = one.Psnr();
        best = kind;
      }
    }
    const std::vector<std::uint8_t> turned = Transformed(pixels, truth.width, best);
    all.Add(turned.data(), truth.rgb.data(), truth.rgb.size());
    std::fprintf(stderr, "face %d: %.2f dB%s%s\n", face, bestPsnr, align ? ", turn " : "",
                 align ? std::to_string(best).c_str() : "");
  }
  std::printf("%.2f\n", all.Psnr());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "scene" && argc == 5) {
    const int width = std::atoi(argv[2]);
    const std::vector<std::uint8_t> rgb =
        panomix::test::RenderSceneEquirect(width, width / 2, std::atoi(argv[3]));
    return WritePpm(argv[4], rgb.data(), width, width / 2) ? 0 : 1;
  }
  if (command == "direct" && argc == 5) {
    const int side = std::atoi(argv[2]);
    for (int face = 1; face <= 6; ++face) {
      const std::vector<std::uint8_t> rgb =
          panomix::test::RenderSceneFace(face, side, std::atoi(argv[3]));
      if (!WritePpm(argv[4] + std::to_string(face) + ".ppm", rgb.data(), side, side)) return 1;
    }
    return 0;
  }
  if (command == "compare" && argc >= 9) return Compare(argc, argv);
  std::fprintf(stderr,
               "usage: projection_tool scene WIDTH SAMPLES OUT.ppm\n"
               "       projection_tool direct SIDE SAMPLES OUTPREFIX\n"
               "       projection_tool compare DIRECTPREFIX [--tiled] [--align] FACE1 .. FACE6\n");
  return 2;
}
