/*
 * Runs the extract command. It checks that the operand looks like a cube file, reads the file in
 * full while listing the reader's problems, and creates the output folder. Each cube is then drawn
 * either as six face pictures plus an unfolded sheet, or as one equirectangular picture. One
 * WorkerPool writes the pictures and renders the equirect views, and one ProgressLine shows the
 * share of cubes done, with all messages printed above it. A failed cube does not stop the others;
 * the status is 0 only when every picture was written and the reader judged the file valid.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CubeFileArgument.h"
#include "cli/PictureWrite.h"
#include "cli/ProgressLine.h"
#include "cubefile/CubeFileReader.h"
#include "cubefile/TileDecoder.h"
#include "platform/FileSystem.h"
#include "platform/WorkerPool.h"
#include "view/CubeFaces.h"
#include "view/Render.h"

namespace panomix::cli {
namespace {

enum ExtractOption { kOutput, kFormat, kEquirect, kWidth };

struct ExtractOptions {
  std::string input;
  std::string folder;
  PictureFormat format = PictureFormat::kPng;
  bool equirect = false;
  int equirectWidth = 0;  // 0: DefaultEquirectWidth
};

// Where each face sits on the sheet, in cells of one face: column, row.
struct SheetCell {
  int column;
  int row;
};
// Indexed by face - 1, in cells of a 4 x 3 sheet. Cells not listed here stay black, because the
// sheet starts zeroed.
constexpr SheetCell kSheetCells[kFacesPerCube] = {
    {1, 1},  // face 1
    {0, 1},  // face 2
    {3, 1},  // face 3
    {2, 1},  // face 4
    {1, 0},  // face 5
    {1, 2},  // face 6
};
constexpr int kSheetColumns = 4;
constexpr int kSheetRows = 3;

// Where the pictures are made and how far they have come: `done` and `total` count cubes.
struct ExtractOutput {
  WorkerPool& pool;
  ProgressLine& progress;
  std::size_t done = 0;
  // The caller sets total to at least 1, so Show never divides by zero.
  std::size_t total = 1;
  // ofCube is the share of the current cube, from 0 to 1: with 4 cubes, done = 2 and ofCube = 0.5,
  // the line shows 62.5 percent.
  void Show(const std::string& what, double ofCube) const {
    progress.Show(what, (static_cast<double>(done) + ofCube) / static_cast<double>(total));
  }
};

// Writes the pictures at once (WritePictures) and names each as it is written.
bool WritePictureFiles(const ExtractOutput& output, const std::vector<PictureFile>& files,
                       PictureFormat format) {
  bool allWritten = true;
  ProgressLine& progress = output.progress;
  // Drawing counts as the first half of a cube and writing as the second. files must hold at least
  // one picture, since its front is read.
  output.Show("Writing " + files.front().path, 0.5);
  // The callback gets each file's index and, for a written file, an empty reason. It returns true
  // every time, so a failure is only recorded in allWritten.
  WritePictures(output.pool, format, files, [&](std::size_t index, const std::string& why) {
    const char* path = files[index].path.c_str();
    output.Show(std::string("Writing ") + path,
                0.5 + 0.5 * static_cast<double>(index + 1) / static_cast<double>(files.size()));
    progress.Printf("Writing %s...\n", path);
    if (!why.empty()) {
      progress.Printf("panomix extract: cannot write %s: %s\n", path, why.c_str());
      allWritten = false;
    }
    return true;
  });
  return allWritten;
}

void PlaceOnSheet(std::vector<std::uint8_t>& sheet, int sheetWidth, const FaceImage& face,
                  const SheetCell& cell) {
  // Faces are packed RGB rows of side * 3 bytes, and each row is copied to the cell's pixel
  // origin. The face's side must equal the cell size, which ExtractCube ensures by redrawing
  // smaller faces.
  const std::size_t rowBytes = static_cast<std::size_t>(face.side) * 3;
  for (int y = 0; y < face.side; ++y) {
    const std::size_t top = static_cast<std::size_t>(cell.row) * face.side + y;
    const std::size_t left = static_cast<std::size_t>(cell.column) * face.side;
    std::memcpy(&sheet[(top * sheetWidth + left) * 3], &face.rgb[y * rowBytes], rowBytes);
  }
}

// The faces of one cube and its sheet. Each face is drawn at its own side; faces without
// any tile with pixels, and the sheet's cells, at the cube's largest face side.
bool ExtractCube(const CubeFileReader& reader, const CubeFileCube& cube,
                 const ExtractOptions& options, const ExtractOutput& output) {
  ProgressLine& progress = output.progress;
  // The cell is the largest face side. FaceImageSide gives 0 for a face with no tile with pixels,
  // so a cube whose faces all give 0 has nothing to draw.
  int cell = 0;
  for (int face = 1; face <= kFacesPerCube; ++face) {
    cell = std::max(cell, FaceImageSide(cube, face));
  }
  const char* formatName = CubeFormatName(cube.format);
  if (cell == 0) {
    progress.Printf("cube %d (%s) holds no tiles with pixels: nothing to extract\n", cube.number,
                    formatName != nullptr ? formatName : "unknown format");
    return true;
  }
  const std::string prefix = options.folder + "/cube" + std::to_string(cube.number);
  const int sheetWidth = kSheetColumns * cell;
  const int sheetHeight = kSheetRows * cell;
  // The six cells that no face covers stay black in the zeroed sheet.
  std::vector<std::uint8_t> sheet(static_cast<std::size_t>(sheetWidth) * sheetHeight * 3, 0);
  // One decoder serves every face of this cube, and one reused cellImage holds the sheet copy of
  // any face whose side differs from the cell.
  TileDecoder decoder(reader);
  output.Show("Drawing the faces of cube " + std::to_string(cube.number), 0);
  // Kept outside the loop because files holds raw pointers into their pixels until
  // WritePictureFiles returns.
  FaceImage images[kFacesPerCube];
  std::vector<PictureFile> files;
  FaceImage cellImage;
  for (int face = 1; face <= kFacesPerCube; ++face) {
    FaceImage& image = images[face - 1];
    const int side = FaceImageSide(cube, face);
    // A face with no tiles with pixels is drawn at the cell size. A failed draw abandons this cube
    // before any of its pictures is written.
    if (!AssembleFace(decoder, cube, face, side != 0 ? side : cell, image)) return false;
    files.push_back({prefix + "_face" + std::to_string(face) + Extension(options.format),
                     image.rgb.data(), image.side, image.side});
    const FaceImage* onSheet = &image;
    // A smaller face is drawn a second time at the cell size, so all the sheet's cells are one
    // size while the face's own picture keeps its side.
    if (image.side != cell) {
      if (!AssembleFace(decoder, cube, face, cell, cellImage)) return false;
      onSheet = &cellImage;
    }
    PlaceOnSheet(sheet, sheetWidth, *onSheet, kSheetCells[face - 1]);
  }
  files.push_back(
      {prefix + "_sheet" + Extension(options.format), sheet.data(), sheetWidth, sheetHeight});
  return WritePictureFiles(output, files, options.format);
}

bool ExtractEquirect(const CubeFileReader& reader, const CubeFileCube& cube,
                     const ExtractOptions& options, const ExtractOutput& output) {
  ProgressLine& progress = output.progress;
  output.Show("Drawing cube " + std::to_string(cube.number) + " as one picture", 0);
  ViewCube view;
  LoadViewCube(reader, cube, view);
  // A width of 0 means no --width was given, so the view's default is used.
  const int width = options.equirectWidth > 0 ? options.equirectWidth : DefaultEquirectWidth(view);
  RgbImage image;
  const RenderRefusal refusal = RenderEquirect(view, width, output.pool.Workers(), image);
  if (refusal != RenderRefusal::kNone) {
    progress.Printf("panomix extract: cube %d: %s\n", cube.number, RenderRefusalText(refusal));
    return false;
  }
  const std::string path = options.folder + "/cube" + std::to_string(cube.number) + "_equirect" +
                           Extension(options.format);
  return WritePictureFiles(output, {{path, image.rgb.data(), image.width, image.height}},
                           options.format);
}

ExtractOptions OptionsFrom(const ParsedArguments& parsed) {
  ExtractOptions options;
  options.input = parsed.operands.front();
  options.folder = parsed.Text(kOutput);
  // The choice rule stores the position of the name in PictureFormatNames, and the cast takes that
  // position as the enum value; the two must list the formats in the same order.
  options.format = static_cast<PictureFormat>(
      parsed.Integer(kFormat, static_cast<std::int64_t>(PictureFormat::kPng)));
  options.equirect = parsed.Has(kEquirect);
  options.equirectWidth = static_cast<int>(parsed.Integer(kWidth, 0));
  return options;
}

}  // namespace

CommandSyntax ExtractCommandSyntax() {
  CommandSyntax syntax = CommandNamed("extract", "write its faces and cube sheets as pictures");
  syntax.forms = {{"FILE.cub", "-o", "[--format]"},
                  {"FILE.cub", "--equirect", "[--width]", "-o", "[--format]"}};
  // needs ties --width to --equirect, and its rule takes even values from 2 up to kMaxRenderSide.
  syntax.options = {
      {.id = kOutput,
       .shortName = "-o",
       .longName = "--output",
       .argument = "DIR",
       .help = "the folder for the pictures (created when missing)",
       .rule = PathRule(),
       .noun = "output folder"},
      {.id = kFormat,
       .longName = "--format",
       .help = "the pictures' format, {range} (default png)",
       .rule = ChoiceRule(PictureFormatNames())},
      {.id = kEquirect,
       .longName = "--equirect",
       .help = "instead, each whole cube as one equirectangular picture, "
               "DIR/cube<N>_equirect.png: longitude across, face 1 in the middle"},
      {.id = kWidth,
       .longName = "--width",
       .argument = "W",
       .help = "its width, an even number of pixels {range} (default: four times the face's "
               "picture side, which keeps its detail)",
       .rule = IntegerRule(2, kMaxRenderSide, 2),
       .noun = "an even number of pixels",
       .needs = kEquirect},
  };
  syntax.operands = {"cube file", 1, 1};
  syntax.description =
      "Writes every face of every cube as a picture, DIR/cube<N>_face<F>.png, and one sheet "
      "per cube, DIR/cube<N>_sheet.png, with the faces laid out as an unfolded cube: face 5 "
      "above face 1, faces 2, 1, 4 and 3 in a row, face 6 below face 1. Tiles are scaled up "
      "to the largest tile resolution of their face; tiles without pixels are drawn as a "
      "checkerboard. Exit status 0 when the file is valid and every picture was written.";
  syntax.examples = "example: panomix extract demo/demo.cub -o demo/pictures\n";
  return syntax;
}

int RunExtractCommand(const Arguments& args) {
  const CommandSyntax syntax = ExtractCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const ExtractOptions options = OptionsFrom(parsed);
  // The head check runs before the full read, so a picture or text given by mistake gets one plain
  // message instead of the reader's problem list.
  if (!OpensAsCubeFile("extract", options.input)) return kExitFailed;
  ProgressLine progress(stderr, true);
  progress.Printf("Reading %s...\n", options.input.c_str());
  progress.Begin("Reading " + options.input);
  CubeFileReader reader;
  const bool read = reader.ReadFile(options.input);
  // Problems are printed even when the read succeeds, because a file can read and still be
  // invalid; that is checked after drawing.
  for (const CubeFileProblem& problem : reader.Problems()) {
    progress.Printf("%s\n", problem.text.c_str());
  }
  if (reader.UnlistedProblems() > 0) {
    progress.Printf("... and %zu more problems not listed\n", reader.UnlistedProblems());
  }
  if (!read) return kExitFailed;
  if (std::string why; !MakeFolder(options.folder, why)) {
    progress.Printf("panomix extract: cannot create %s: %s\n", options.folder.c_str(), why.c_str());
    return kExitFailed;
  }

  bool allWritten = true;
  WorkerPool pool(DefaultWorkerCount());
  // A file with no cubes skips the loop, and its status then rests on validity alone.
  ExtractOutput output{pool, progress, 0, std::max<std::size_t>(reader.Cubes().size(), 1)};
  for (const CubeFileCube& cube : reader.Cubes()) {
    // &= carries on after a failed cube, so every cube is still tried.
    allWritten &= options.equirect ? ExtractEquirect(reader, cube, options, output)
                                   : ExtractCube(reader, cube, options, output);
    ++output.done;
  }
  progress.Clear();
  // An invalid file is still drawn, with unreadable tiles as checkerboards, but its status reports
  // failure.
  if (!reader.Valid()) {
    progress.Printf(
        "panomix extract: %s is not a valid cube file; tiles that could not be "
        "read are drawn as checkerboards\n",
        options.input.c_str());
  }
  return allWritten && reader.Valid() ? kExitOk : kExitFailed;
}

}  // namespace panomix::cli
