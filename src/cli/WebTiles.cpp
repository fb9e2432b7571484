// The tile folder of panomix web --tiles: for a web server, a pyramid of tiles per face
// that the viewer loads coarse first, only as fine as the view needs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/PictureWrite.h"
#include "cli/WebPictures.h"
#include "cli/WebTour.h"
#include "cubefile/CubeFileReader.h"
#include "foundation/Rounding.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"
#include "view/CubeFaces.h"
#include "view/ViewCube.h"

namespace panomix::cli {
namespace {

constexpr int kGrid = 4;
constexpr int kTiles = kGrid * kGrid;
// Lower levels are tiles of this many pixels across their interior, with a ring of one
// pixel that repeats the neighbour, as the stored tiles have.
constexpr int kLevelTile = 256;
constexpr int kLevelBorder = 1;
// Samples per direction at most for one pixel of a lower level: a footprint of 8 stored
// pixels is a level of 256 over faces of 2048.
constexpr int kMaxFootprint = 8;

// The checkerboard that `panomix view` shows for a tile without pixels, as a tile.
WebTile CheckerTile() {
  ViewTile checker;
  MakeCheckerTile(checker);
  WebTile tile;
  tile.side = checker.side;
  tile.border = checker.border;
  tile.rgba.reserve(checker.texels.size() * 4);
  for (const std::uint32_t texel : checker.texels) {
    tile.rgba.insert(tile.rgba.end(),
                     {static_cast<std::uint8_t>(texel), static_cast<std::uint8_t>(texel >> 8),
                      static_cast<std::uint8_t>(texel >> 16), 255});
  }
  return tile;
}

// One face's stored tiles, sampled anywhere on the face for the lower levels.
class FacePicture {
 public:
  // The tile of index `t`, the checkerboard where none is stored.
  WebTile tiles[kTiles];
  bool stored[kTiles] = {};

  // Pixels across the face at the finest stored resolution.
  int Side() const {
    double side = 0;
    for (int t = 0; t < kTiles; ++t) {
      if (stored[t]) side = std::max(side, kGrid * (tiles[t].side - 2 * tiles[t].border));
    }
    return side > 0 ? RoundNonNegative<int>(side) : kGrid * kCheckerTileSide;
  }

  // Red, green, blue (weighed by alpha) and alpha at face position (u, v), -1 to 1,
  // bilinear within the tile it falls in, as the renderer samples.
  void Sample(double u, double v, double out[4]) const {
    const double tx = (u + 1) * 2, ty = (v + 1) * 2;
    const int column = std::clamp(static_cast<int>(tx), 0, kGrid - 1);
    const int row = std::clamp(static_cast<int>(ty), 0, kGrid - 1);
    const WebTile& tile = tiles[row * kGrid + column];
    const double scale = tile.side - 2 * tile.border;
    const double last = tile.side - 1;
    const double px = std::clamp(tile.border - 0.5 + (tx - column) * scale, 0.0, last);
    const double py = std::clamp(tile.border - 0.5 + (ty - row) * scale, 0.0, last);
    const int ix = std::min(static_cast<int>(px), tile.side - 2);
    const int iy = std::min(static_cast<int>(py), tile.side - 2);
    const double fx = px - ix, fy = py - iy;
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const int offsets[4] = {0, 1, tile.side, tile.side + 1};
    for (int c = 0; c < 4; ++c)
      out[c] = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t* p =
          &tile.rgba[(static_cast<std::size_t>(iy) * tile.side + ix + offsets[k]) * 4];
      const double alpha = p[3] / 255.0;
      for (int c = 0; c < 3; ++c)
        out[c] += weights[k] * p[c] * alpha;
      out[3] += weights[k] * p[3];
    }
  }
};

// Tile (row, column) of the level of `side` pixels across the face: each pixel the average
// of its footprint on the stored tiles.
WebTile LevelTile(const FacePicture& face, int side, int row, int column) {
  const int n = kLevelTile + 2 * kLevelBorder;
  const int samples = std::clamp((face.Side() + side - 1) / side, 1, kMaxFootprint);
  WebTile tile;
  tile.side = n;
  tile.border = kLevelBorder;
  tile.rgba.resize(static_cast<std::size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // The level's pixel, its ring beyond the face's edge kept on the edge.
      const double fx = std::clamp(column * kLevelTile + x - kLevelBorder, 0, side - 1);
      const double fy = std::clamp(row * kLevelTile + y - kLevelBorder, 0, side - 1);
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < samples; ++j) {
        for (int i = 0; i < samples; ++i) {
          double s[4];
          face.Sample((fx + (i + 0.5) / samples) / side * 2 - 1,
                      (fy + (j + 0.5) / samples) / side * 2 - 1, s);
          for (int c = 0; c < 4; ++c)
            sum[c] += s[c];
        }
      }
      std::uint8_t* out = &tile.rgba[(static_cast<std::size_t>(y) * n + x) * 4];
      const double alpha = sum[3] / (samples * samples);
      for (int c = 0; c < 3; ++c) {
        out[c] = alpha > 0 ? static_cast<std::uint8_t>(std::clamp(
                                 sum[c] / (samples * samples) / (alpha / 255) + 0.5, 0.0, 255.0))
                           : 0;
      }
      out[3] = static_cast<std::uint8_t>(std::clamp(alpha + 0.5, 0.0, 255.0));
    }
  }
  return tile;
}

// The level sides below the stored tiles: 256 (one tile per face), 512, ... while finer
// than the stored picture is not reached; the first is there even for a face that small.
std::vector<int> LowerLevelSides(const FacePicture& face) {
  std::vector<int> sides = {kLevelTile};
  for (int side = 2 * kLevelTile; side < face.Side(); side *= 2)
    sides.push_back(side);
  return sides;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& why) {
  ReplacingFile file;
  if (!file.Open(path, why)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
    file.Commit(why);
    return false;
  }
  return file.Commit(why);
}

class TileFolder {
 public:
  TileFolder(const std::string& folder, int quality, WebTourReport& report)
      : folder_(folder), quality_(quality), report_(report) {}

  // One face: its levels coarse to fine, the stored tiles last.
  bool Face(const CubeFileReader& reader, const CubeFileCube& cube, int face, std::string& json,
            std::string& why) {
    FacePicture picture;
    const int sourceSide = EstimateSourceTileSide(cube);
    for (int t = 0; t < kTiles; ++t) {
      picture.stored[t] = DecodeWebTile(reader, cube, face, t, sourceSide, picture.tiles[t]);
      if (!picture.stored[t]) picture.tiles[t] = CheckerTile();
    }
    const std::string place = "cube" + std::to_string(cube.number) + "/face" + std::to_string(face);
    if (!MakeFolder(folder_ + "/cube" + std::to_string(cube.number), why) ||
        !MakeFolder(folder_ + "/" + place, why)) {
      return false;
    }
    const std::vector<int> sides = LowerLevelSides(picture);
    json += "{\"levels\":[";
    for (std::size_t level = 0; level < sides.size(); ++level) {
      const int grid = sides[level] / kLevelTile;
      json += "{\"grid\":" + std::to_string(grid) + ",\"tiles\":[";
      for (int t = 0; t < grid * grid; ++t) {
        const WebTile tile = LevelTile(picture, sides[level], t / grid, t % grid);
        if (t > 0) json += ',';
        if (!Tile(tile, place, static_cast<int>(level), t / grid, t % grid, json, why))
          return false;
      }
      json += "]},";
    }
    json += "{\"grid\":4,\"tiles\":[";
    for (int t = 0; t < kTiles; ++t) {
      if (t > 0) json += ',';
      if (!picture.stored[t]) {
        json += TileJson(nullptr, "");
      } else if (!Tile(picture.tiles[t], place, static_cast<int>(sides.size()), t / kGrid,
                       t % kGrid, json, why)) {
        return false;
      }
    }
    json += "]}]}";
    return true;
  }

 private:
  // Writes one tile's picture as place/LEVEL/ROW-COLUMN.jpg (or .png) and describes it.
  bool Tile(const WebTile& tile, const std::string& place, int level, int row, int column,
            std::string& json, std::string& why) {
    EncodedPicture picture;
    if (!EncodeTilePicture(tile.rgba.data(), tile.side, quality_, picture, why)) return false;
    const std::string levelFolder = place + "/" + std::to_string(level);
    if (!MakeFolder(folder_ + "/" + levelFolder, why)) return false;
    const std::string name =
        levelFolder + "/" + std::to_string(row) + "-" + std::to_string(column) + picture.extension;
    const std::string bytes(picture.bytes.begin(), picture.bytes.end());
    if (!WriteFileBytes(folder_ + "/" + name, bytes, why)) {
      why = name + ": " + why;
      return false;
    }
    report_.tiles += 1;
    report_.pictureBytes += picture.bytes.size();
    json += TileJson(&tile, name);
    return true;
  }

  std::string folder_;
  int quality_;
  WebTourReport& report_;
};

}  // namespace

bool WriteWebTiles(const CubeFileReader& reader, const std::string& title,
                   const WebTourOptions& options, const std::string& folder, WebTourReport& report,
                   std::string& why) {
  if (!MakeFolder(folder, why)) return false;
  TileFolder tiles(folder, options.quality, report);
  const FaceDescriber describe = [&](const CubeFileCube& cube, int face, std::string& json,
                                     std::string& reason) {
    return tiles.Face(reader, cube, face, json, reason);
  };
  std::string json;
  if (!DescribeTour(reader, title, options, describe, report, json, why)) return false;
  // The page last: a folder whose index.html is there holds every tile it names.
  return WriteFileBytes(folder + "/tour.json", json + "\n", why) &&
         WriteFileBytes(folder + "/viewer.js", WebViewerScript(), why) &&
         WriteFileBytes(folder + "/index.html", WebPageHtml(title, nullptr), why);
}

}  // namespace panomix::cli
