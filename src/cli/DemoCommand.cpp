/*
 * Writes a demo project into a folder. For each cube in kCubes it renders six faces of the
 * procedural scene from that cube's eye and stores them as 24- or 16-bit TGA files, then renders
 * two all-round views as palette samples, and last writes an INI that names them all. The INI's
 * sections repeat the basenames and eye positions of kCubes, so a change to one needs the same
 * change in the other. An existing demo.ini stops the run unless --force is given, and any failed
 * folder, picture or text write ends it with kExitFailed.
 */
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/DemoScene.h"
#include "image/Tga.h"
#include "pixel/Convert.h"
#include "platform/FileSystem.h"

namespace panomix::cli {
namespace {

enum DemoOption { kForce };

// One cube of the demo: where its eye stands, how its faces are stored on disk.
struct DemoCube {
  // Must hold a '*': RunDemoCommand replaces the last one with the face digit, so
  // faces/cube3_*.tga becomes faces/cube3_4.tga for face 4.
  const char* basename;  // file names of its faces: the face number replaces '*'
  DemoEye eye;
  int side;  // 1016 and 504 are enlarged by the build to 1024 and 512
  // When set, the faces go through To555 and are written as 16-bit TGA; otherwise they are written
  // as 24-bit.
  bool sixteenBit;
};

constexpr DemoCube kCubes[] = {
    {"faces/cube1_*.tga", {0.0, 1.6, 0.0}, 1016, false},
    {"faces/cube2_*.tga", {3.0, 1.6, -2.0}, 1016, false},
    {"faces/cube3_*.tga", {-2.0, 1.6, 3.0}, 504, true},
};

// The project file that names the pictures written below; its paths use backslashes, while
// RunDemoCommand builds its own paths with slashes. Each FaceNResolution line lists sixteen tile
// sizes for that face, and, as its comments say, zeros leave tiles out.
constexpr const char* kDemoIni =
    "; A demo panorama written by \"panomix demo\": three cubes, one palette.\n"
    "[General]\n"
    "TotalCubes=3\n"
    "\n"
    "[Palette_1]\n"
    "NumberOfColors=256\n"
    "TotalFileSets=1\n"
    "FileSet_1=samples\\*.tga\n"
    "\n"
    "; 24-bit faces, palette-indexed and compressed: sky tiles at 256, ground at 64.\n"
    "[Cube_1]\n"
    "BasenameTGA=faces\\cube1_*.tga\n"
    "Format=CompressedLZWPal8\n"
    "CameraPosition.y=1.6\n"
    "Face5Resolution=256,256,256,256,256,256,256,256,256,256,256,256,256,256,256,256\n"
    "Face6Resolution=64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64\n"
    "\n"
    "; Direct 16-bit colour; the view straight down is left out.\n"
    "[Cube_2]\n"
    "BasenameTGA=faces\\cube2_*.tga\n"
    "Format=Uncompressed565\n"
    "CameraPosition.x=3\n"
    "CameraPosition.y=1.6\n"
    "CameraPosition.z=-2\n"
    "Face1Resolution=256,256,256,256,128,128,128,128,128,128,128,128,64,64,64,64\n"
    "Face6Resolution=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
    "\n"
    "; 16-bit faces, compressed; the top row of tiles of face 3 is left out.\n"
    "[Cube_3]\n"
    "BasenameTGA=faces\\cube3_*.tga\n"
    "Format=CompressedLZW555\n"
    "CameraPosition.x=-2\n"
    "CameraPosition.y=1.6\n"
    "CameraPosition.z=3\n"
    "CameraOrientation.z=-1\n"
    "Face3Resolution=0,0,0,0,128,128,128,128,64,64,64,64,64,64,64,64\n";

bool MakeDemoFolder(const std::string& path) {
  std::string why;
  if (MakeFolder(path, why)) return true;
  std::fprintf(stderr, "panomix demo: cannot create %s: %s\n", path.c_str(), why.c_str());
  return false;
}

// The 555 words of red-green-blue pixels: the top five bits of each channel.
std::vector<std::uint16_t> To555(const std::vector<std::uint8_t>& rgb) {
  // Three bytes make one word, and the division drops a trailing partial pixel. The buffer is
  // treated as one row of `pixels` pixels, so the conversion needs no stride.
  std::vector<std::uint16_t> words(rgb.size() / 3);
  const auto pixels = static_cast<std::int32_t>(words.size());
  ConvertPixels(PixelView{words.data(), pixels, 1, pixels, kLayout555},
                ConstPixelView{rgb.data(), pixels, 1, pixels, kLayout888}, ConvertOptions{});
  return words;
}

bool WriteImage(const std::string& path, const std::vector<std::uint8_t>& rgb, int width,
                int height, bool sixteenBit) {
  TgaRefusal why = TgaRefusal::kNone;
  // The 555 buffer is a temporary that lives until TgaWrite16 returns, which is as long as the
  // write needs it.
  const int written =
      sixteenBit ? TgaWrite16(To555(rgb).data(), width, height, 0, 0x3E0, path.c_str(), &why)
                 : TgaWrite24(rgb.data(), width, height, 0, path.c_str(), &why);
  if (!written) {
    std::fprintf(stderr, "panomix demo: cannot write %s: %s\n", path.c_str(), TgaRefusalText(why));
  }
  return written != 0;
}

bool WriteText(const std::string& path, const char* text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  // fputs returns a negative value on failure; the file is closed whether or not the text went
  // out.
  const bool ok = file != nullptr && std::fputs(text, file) >= 0;
  if (file != nullptr && std::fclose(file) != 0) return false;
  if (!ok) std::fprintf(stderr, "panomix demo: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

CommandSyntax DemoCommandSyntax() {
  CommandSyntax syntax = CommandNamed("demo", "write a demo panorama and its INI file");
  syntax.forms = {{"[--force]", "DIR"}};
  syntax.options = {{.id = kForce,
                     .longName = "--force",
                     .help = "overwrite DIR/demo.ini and the demo's pictures"}};
  syntax.operands = {"folder", 1, 1};
  syntax.description =
      "Writes a demo panorama into DIR: three cubes of six TGA faces, two palette samples "
      "and demo.ini. An existing DIR/demo.ini is left alone unless --force is given.";
  syntax.examples = "example: panomix demo demo && panomix build demo/demo.ini\n";
  return syntax;
}

int RunDemoCommand(const Arguments& args) {
  const CommandSyntax syntax = DemoCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const bool force = parsed.Has(kForce);
  const std::string dir = parsed.operands.front();
  struct stat existing {};
  // Only demo.ini is probed, so pictures already in DIR are overwritten without --force when no
  // INI is there.
  if (!force && ::stat((dir + "/demo.ini").c_str(), &existing) == 0) {
    std::fprintf(stderr,
                 "panomix demo: %s/demo.ini exists and may hold your edits; give --force to "
                 "write the demo over it, or name another folder\n",
                 dir.c_str());
    return kExitFailed;
  }
  // DIR is made before its two subfolders; the chain stops at the first failure, which
  // MakeDemoFolder has already reported.
  if (!MakeDemoFolder(dir) || !MakeDemoFolder(dir + "/faces") ||
      !MakeDemoFolder(dir + "/samples")) {
    return kExitFailed;
  }
  for (const DemoCube& cube : kCubes) {
    for (int face = 1; face <= 6; ++face) {
      std::string path = dir + "/" + cube.basename;
      // Replaces the last '*': face 2 of the first cube gives DIR/faces/cube1_2.tga.
      path[path.rfind('*')] = static_cast<char>('0' + face);
      std::fprintf(stderr, "Rendering %s...\n", path.c_str());
      if (!WriteImage(path, RenderFace(cube.eye, face, cube.side), cube.side, cube.side,
                      cube.sixteenBit)) {
        return kExitFailed;
      }
    }
  }
  // Two all-round views feed the palette: one from each of the first two eyes.
  if (!WriteImage(dir + "/samples/allround1.tga", RenderAllRound(kCubes[0].eye, 1024, 512), 1024,
                  512, false) ||
      !WriteImage(dir + "/samples/allround2.tga", RenderAllRound(kCubes[1].eye, 512, 256), 512, 256,
                  false) ||
      !WriteText(dir + "/demo.ini", kDemoIni)) {
    // demo.ini is written last, so a run that fails on a picture leaves no new INI behind, and a
    // rerun needs no --force.
    return kExitFailed;
  }
  std::fprintf(stderr, "Wrote %s/demo.ini; build it with: panomix build %s/demo.ini\n", dir.c_str(),
               dir.c_str());
  return kExitOk;
}

}  // namespace panomix::cli
