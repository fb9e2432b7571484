// How the JPEG quality of panomix web trades the page's size for fidelity to the stored
// tiles: for each quality, the bytes of the tiles' pictures and their PSNR against the
// decoded tiles (lossless PNG tiles count as 99 dB).
//   web_quality_tool FILE.cub QUALITY...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "cli/WebPictures.h"
#include "cli/WebTour.h"
#include "cubefile/CubeFileReader.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "view/CubeFaces.h"

namespace {

// Decodes the encoded picture back and scores it against the tile's own pixels; the mean squared
// error runs over the red, green and blue of every pixel, so alpha never counts.
double TilePsnr(const panomix::cli::WebTile& tile, const panomix::cli::EncodedPicture& picture) {
  panomix::ImageLoadError why;
  panomix::TgaImage* image =
      panomix::LoadImageBytes(std::span<const std::uint8_t>(picture.bytes), nullptr, &why);
  // A picture that fails to decode scores 0 dB, which then shows as the minimum.
  if (image == nullptr) return 0;
  const std::size_t count = static_cast<std::size_t>(tile.side) * tile.side;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The tile holds four bytes per pixel and the decoded plane three, hence the two strides.
      const double d = static_cast<double>(tile.rgba[4 * i + c]) - image->pixels[3 * i + c];
      sum += d * d;
    }
  }
  panomix::TgaFree(image);
  const double mse = sum / (3.0 * static_cast<double>(count));
  // An exact match has no finite PSNR and is reported as 99 dB; an error of 1 per channel gives 10
  // log10(65025), about 48.13 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: web_quality_tool FILE.cub QUALITY...\n");
    return 2;
  }
  panomix::CubeFileReader reader;
  if (!reader.ReadFile(argv[1])) return 1;
  std::printf("cube file %llu bytes\n", static_cast<unsigned long long>(reader.FileSize()));
  for (int a = 2; a < argc; ++a) {
    const int quality = std::atoi(argv[a]);
    std::vector<double> psnr;
    std::size_t bytes = 0, jpegs = 0;
    for (const panomix::CubeFileCube& cube : reader.Cubes()) {
      // The source tile side is estimated once per cube and handed to every tile's decoding.
      const int source = panomix::EstimateSourceTileSide(cube);
      for (int face = 1; face <= 6; ++face) {
        for (int t = 0; t < 16; ++t) {
          panomix::cli::WebTile tile;
          // Tiles that do not decode are skipped and counted nowhere.
          if (!panomix::cli::DecodeWebTile(reader, cube, face, t, source, tile)) continue;
          panomix::cli::EncodedPicture picture;
          std::string why;
          if (!panomix::cli::EncodeTilePicture(tile.rgba.data(), tile.side, quality, picture,
                                               why)) {
            return 1;
          }
          bytes += picture.bytes.size();
          // Counts a picture as JPEG when the seventh character of its MIME type is 'j', as in
          // image/jpeg.
          jpegs += picture.mime[6] == 'j';
          psnr.push_back(TilePsnr(tile, picture));
        }
      }
    }
    // Sorted so that the front is the minimum and the middle index the median; with 4 values that
    // is index 2, the upper middle.
    std::sort(psnr.begin(), psnr.end());
    double mean = 0;
    for (const double p : psnr)
      mean += p;
    mean /= static_cast<double>(psnr.size());
    std::printf(
        "quality %3d: %zu tiles (%zu JPEG), %zu picture bytes (%.0f as base64), PSNR min %.2f "
        "median %.2f mean %.2f dB\n",
        quality, psnr.size(), jpegs, bytes, bytes * 4.0 / 3.0, psnr.front(), psnr[psnr.size() / 2],
        mean);
  }
  return 0;
}
