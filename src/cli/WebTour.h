#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace panomix {
class CubeFileReader;
struct CubeFileCube;
}  // namespace panomix

// A cube file as a tour for a web browser: one page that holds everything, or a folder of
// tiles for a web server. Both carry the same description (a JSON object) that the viewer
// script in web/ reads.
namespace panomix::cli {

// One stored tile as the browser gets it: red, green, blue, alpha (colour-key pixels
// transparent), side x side, top row first, repeating its neighbours in a ring `border`
// pixels wide.
struct WebTile {
  int side = 0;
  double border = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes tile `tile` of face `face` (1 to 6); false for a tile without pixels (not
// stored, or unreadable). `sourceSide` is the full-resolution tile side of the cube.
bool DecodeWebTile(const CubeFileReader& reader, const CubeFileCube& cube, int face, int tile,
                   int sourceSide, WebTile& out);

struct WebTourOptions {
  std::vector<int> cubes;  // the cubes to show, in this order; empty for every cube
  int quality = 0;         // JPEG quality of the tiles
};

// What a tour was made of: the problems of the file and of the cubes asked for, each one
// line, as the page lists them.
struct WebTourReport {
  std::vector<std::string> problems;
  int cubes = 0;  // scenes written
  int tiles = 0;  // pictures written
  std::uint64_t pictureBytes = 0;
};

// The one page: writes `path` ("-": standard output) through a replacing file, opened
// before any tile is decoded, so that an output that cannot be written is refused first.
// False with the reason in `why` when nothing could be written or the cubes asked for are
// all unreadable.
bool WriteWebPage(const CubeFileReader& reader, const std::string& title,
                  const WebTourOptions& options, const std::string& path, WebTourReport& report,
                  std::string& why);

// A tile folder: `folder` (made when missing) gets index.html, viewer.js, tour.json and,
// for each cube, a pyramid of tiles per face, each file written through a replacing file.
bool WriteWebTiles(const CubeFileReader& reader, const std::string& title,
                   const WebTourOptions& options, const std::string& folder, WebTourReport& report,
                   std::string& why);

// Appends one face's entry of the description ({"levels":[...]}) to `json`.
using FaceDescriber =
    std::function<bool(const CubeFileCube& cube, int face, std::string& json, std::string& why)>;

// The description of the tour (the problems of the file, then each cube asked for with
// its faces as `describeFace` gives them) into `json`.
bool DescribeTour(const CubeFileReader& reader, const std::string& title,
                  const WebTourOptions& options, const FaceDescriber& describeFace,
                  WebTourReport& report, std::string& json, std::string& why);

// One tile of the description: its side, border and picture `source`, and "alpha" when
// some pixel is transparent (the viewer blends only those tiles); null for a tile without
// pixels, which the viewer shows as the checkerboard.
std::string TileJson(const WebTile* tile, const std::string& source);

// Reads the cube file `cubeFile` and writes its page to `output` (with `tiles`, its tile
// folder), titled with the file's name. False with the reason in `why` when the file cannot
// be read or nothing could be written; the file's problems are in `report` either way.
bool ExportWebTour(const std::string& cubeFile, const WebTourOptions& options, bool tiles,
                   const std::string& output, WebTourReport& report, std::string& why);

// The page's HTML around a description: with the viewer script inline and the
// description in the page, or (for a tile folder) naming viewer.js and tour.json.
std::string WebPageHtml(const std::string& title, const std::string* inlineDescription);

// The viewer script and the page around it, as web/viewer.js and web/page.html hold them
// (built into the program).
const char* WebViewerScript();
const char* WebPageTemplate();

// `text` as a JSON string, quotes included, safe inside an HTML script element.
std::string JsonString(const std::string& text);

}  // namespace panomix::cli
