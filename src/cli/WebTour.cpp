/*
 * Turns a cube file into a browser tour. ExportWebTour reads the file, takes the title from the
 * name after the last slash, and passes the reader to WriteWebPage or WriteWebTiles. WriteWebPage
 * opens its output first. DescribeTour then builds the JSON description (the file's problems, then
 * the chosen cubes with six faces each) by calling a FaceDescriber for each face. Here that
 * describer is InlineFaceJson, which decodes sixteen tiles and embeds each one as a base64 data
 * URL. WebPageHtml fills the page template's markers, and a single WebTourReport collects
 * problems, cube counts and tile counts along the way.
 */
#include "cli/WebTour.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cli/PictureWrite.h"
#include "cli/WebPictures.h"
#include "cubefile/CubeFileReader.h"
#include "cubefile/TileDecoder.h"
#include "platform/ReplacingFile.h"
#include "view/CubeFaces.h"

namespace panomix::cli {
namespace {

constexpr int kFaces = 6;
constexpr int kGrid = 4;
constexpr int kTiles = kGrid * kGrid;

// Up to nine significant digits, so a border of 0.5 is written as 0.5 and one of 1/3 as
// 0.333333333; 32 bytes hold any such form, exponent included.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The cubes of the tour in their order, and a problem for each one asked for that the
// file does not hold.
std::vector<const CubeFileCube*> TourCubes(const CubeFileReader& reader,
                                           const WebTourOptions& options,
                                           std::vector<std::string>& problems) {
  // With no cubes asked for, every cube the reader holds is taken in the reader's order; otherwise
  // the order asked for is kept, and a number asked for twice gives its cube twice.
  std::vector<const CubeFileCube*> cubes;
  if (options.cubes.empty()) {
    for (const CubeFileCube& cube : reader.Cubes())
      cubes.push_back(&cube);
    return cubes;
  }
  for (const int number : options.cubes) {
    if (const CubeFileCube* cube = reader.FindCube(number)) {
      cubes.push_back(cube);
    } else {
      problems.push_back("cube " + std::to_string(number) + ": the file has no readable cube " +
                         std::to_string(number) + " (its cube table lists " +
                         std::to_string(reader.CubeOffsets().size()) + ")");
    }
  }
  return cubes;
}

// A face's stored tiles as one level of 4 x 4, each picture inline as a data: URL.
bool InlineFaceJson(const CubeFileReader& reader, const CubeFileCube& cube, int face,
                    int sourceSide, int quality, WebTourReport& report, std::string& json,
                    std::string& why) {
  // Tiles are written in index order 0 to 15; a tile that cannot be decoded becomes an empty
  // object and adds to neither the tile count nor the byte count.
  json += "{\"levels\":[{\"grid\":4,\"tiles\":[";
  for (int t = 0; t < kTiles; ++t) {
    if (t > 0) json += ',';
    WebTile tile;
    if (!DecodeWebTile(reader, cube, face, t, sourceSide, tile)) {
      json += TileJson(nullptr, "");
      continue;
    }
    EncodedPicture picture;
    // An encoding failure ends the whole tour with the reason in `why`; `json` is left part-built,
    // and DescribeTour then fails as well.
    if (!EncodeTilePicture(tile.rgba.data(), tile.side, quality, picture, why)) return false;
    report.tiles += 1;
    report.pictureBytes += picture.bytes.size();
    json +=
        TileJson(&tile, std::string("data:") + picture.mime + ";base64," + Base64(picture.bytes));
  }
  json += "]}]}";
  return true;
}

// An empty list gives "[]"; each line goes through JsonString, so no problem text can end the
// page's script element.
std::string ProblemsJson(const std::vector<std::string>& problems) {
  std::string json = "[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) json += ',';
    json += JsonString(problems[i]);
  }
  return json + "]";
}

// Only the first occurrence is replaced; text without the marker is returned unchanged.
void Replace(std::string& text, const std::string& marker, const std::string& with) {
  const std::size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), with);
}

// Escapes <, >, & and double quotes for the page title; single quotes pass through.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string TileJson(const WebTile* tile, const std::string& source) {
  // Scans only the alpha bytes (indices 3, 7, 11, ...) and stops at the first one that is not 255;
  // for example, alphas 255, 255, 0 stop at the third pixel and add "alpha":true.
  if (tile == nullptr) return "{}";
  bool transparent = false;
  for (std::size_t i = 3; i < tile->rgba.size() && !transparent; i += 4)
    transparent = tile->rgba[i] != 255;
  return "{\"side\":" + std::to_string(tile->side) + ",\"border\":" + Number(tile->border) +
         ",\"src\":" + JsonString(source) + (transparent ? ",\"alpha\":true}" : "}");
}

bool DecodeWebTile(const CubeFileReader& reader, const CubeFileCube& cube, int face, int tile,
                   int sourceSide, WebTile& out) {
  TileDecoder decoder(reader);
  DecodedTile decoded;
  if (decoder.DecodeTile(cube, face, tile, decoded) != TileState::kPixels) return false;
  // The product is taken in size_t, so a large side cannot overflow int.
  const std::size_t count = static_cast<std::size_t>(decoded.side) * decoded.side;
  out.side = decoded.side;
  // The decoded side relative to the cube's full-resolution tile side: a 128-pixel tile of a cube
  // whose source tiles are 256 gives 0.5.
  out.border = static_cast<double>(decoded.side) / sourceSide;
  out.rgba = std::move(decoded.rgba);
  for (std::size_t i = 0; i < count; ++i) {
    // A key pixel keeps no colour: the browser blends transparent pixels with their
    // neighbours, and magenta would bleed into the picture's edge.
    if (out.rgba[4 * i + 3] == kKeyAlpha) std::fill_n(&out.rgba[4 * i], 3, 0);
  }
  return true;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      // '<' never reaches the page as such, so that no text closes the script element.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string WebPageHtml(const std::string& title, const std::string* inlineDescription) {
  std::string html = WebPageTemplate();
  Replace(html, "<!--panomix:title-->", HtmlEscaped(title));
  if (inlineDescription != nullptr) {
    // The description goes in as is; its strings all come from JsonString, which writes no '<'.
    Replace(html, "<!--panomix:data-->",
            "<script type=\"application/json\" id=\"panomix-tour-data\">" + *inlineDescription +
                "</script>");
    Replace(html, "<!--panomix:script-->",
            std::string("<script>\n") + WebViewerScript() + "</script>");
  } else {
    Replace(html, "<!--panomix:data-->", "");
    Replace(html, "<!--panomix:script-->", "<script src=\"viewer.js\"></script>");
  }
  return html;
}

bool DescribeTour(const CubeFileReader& reader, const std::string& title,
                  const WebTourOptions& options, const FaceDescriber& describeFace,
                  WebTourReport& report, std::string& json, std::string& why) {
  // The reader's own problems come first, then one summary line for those it did not list;
  // TourCubes then adds the missing cubes. All of these are in place before the problems array is
  // written at the end.
  for (const CubeFileProblem& problem : reader.Problems())
    report.problems.push_back(problem.text);
  if (reader.UnlistedProblems() > 0) {
    report.problems.push_back("... and " + std::to_string(reader.UnlistedProblems()) +
                              " more problems not listed");
  }
  const std::vector<const CubeFileCube*> cubes = TourCubes(reader, options, report.problems);
  if (cubes.empty()) {
    why = options.cubes.empty() ? "no cube of the file can be read"
                                : "none of the cubes asked for is in the file; choose others "
                                  "with --cube";
    return false;
  }
  json = "{\"generator\":\"panomix\",\"title\":" + JsonString(title) + ",\"cubes\":[";
  for (std::size_t c = 0; c < cubes.size(); ++c) {
    const CubeFileCube& cube = *cubes[c];
    if (c > 0) json += ',';
    json += "{\"number\":" + std::to_string(cube.number) + ",\"name\":\"Cube " +
            std::to_string(cube.number) + "\",\"faces\":[";
    for (int face = 1; face <= kFaces; ++face) {
      if (face > 1) json += ',';
      // A describer failure stops at once with `why` set and `json` incomplete.
      if (!describeFace(cube, face, json, why)) return false;
    }
    json += "]}";
    // A cube is counted only once all six of its faces are in.
    report.cubes += 1;
  }
  json += "],\"problems\":" + ProblemsJson(report.problems) + "}";
  return true;
}

bool WriteWebPage(const CubeFileReader& reader, const std::string& title,
                  const WebTourOptions& options, const std::string& path, WebTourReport& report,
                  std::string& why) {
  ReplacingFile file;
  if (!OpenOutput(file, path, why)) return false;
  // Captures reader, options and report by reference; the source tile side is estimated again on
  // every face call.
  const FaceDescriber inlineFace = [&](const CubeFileCube& cube, int face, std::string& json,
                                       std::string& reason) {
    return InlineFaceJson(reader, cube, face, EstimateSourceTileSide(cube), options.quality, report,
                          json, reason);
  };
  std::string json;
  if (!DescribeTour(reader, title, options, inlineFace, report, json, why)) return false;
  const std::string html = WebPageHtml(title, &json);
  if (std::fwrite(html.data(), 1, html.size(), file.Stream()) != html.size()) {
    // The system's reason comes with the commit.
    file.Commit(why);
    return false;
  }
  return file.Commit(why);
}

bool ExportWebTour(const std::string& cubeFile, const WebTourOptions& options, bool tiles,
                   const std::string& output, WebTourReport& report, std::string& why) {
  CubeFileReader reader;
  if (!reader.ReadFile(cubeFile)) {
    why = "cannot read " + cubeFile + ": " +
          (reader.Problems().empty() ? "unreadable" : reader.Problems().front().text);
    return false;
  }
  // rfind gives npos when there is no slash, and npos + 1 wraps to 0, so "hall.cube" stays whole
  // while "tours/hall.cube" becomes "hall.cube".
  const std::string title = cubeFile.substr(cubeFile.rfind('/') + 1);
  const bool written = tiles ? WriteWebTiles(reader, title, options, output, report, why)
                             : WriteWebPage(reader, title, options, output, report, why);
  if (!written) why = "cannot write " + output + ": " + why;
  return written;
}

}  // namespace panomix::cli
