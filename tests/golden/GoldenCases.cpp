/*
 * Makes the golden cases the build tests run: each case has pictures generated from seeds, an INI
 * text assembled from section helpers (or command-line words for photo cases), and a name that
 * keys its record. MakeCases and MakePhotoCases build the lists once, into function-local statics
 * that GoldenCases and GoldenPhotoCases return by reference, so a reference to a case stays valid
 * for the whole run. WriteGoldenCase turns a case into files: WritePicture fills each picture from
 * Channel and key blocks and writes a 24- or 16-bit TGA, and then the INI text is written as it
 * stands. WithoutFolder masks the temporary folder in logs so that they compare across runs.
 */
#include "golden/GoldenCases.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "image/Tga.h"

namespace panomix::test {
namespace {

// Six faces `prefix`1.tga .. `prefix`6.tga in `folder`.
std::vector<GoldenPicture> Faces(const std::string& folder, const std::string& prefix, int side,
                                 int bits, int seed) {
  // Face f gets seed seed*10+f, so seed 1 gives a1.tga to a6.tga with seeds 11 to 16, all square
  // at `side` pixels.
  std::vector<GoldenPicture> faces;
  for (int f = 1; f <= 6; ++f) {
    faces.push_back(
        {folder + "/" + prefix + std::to_string(f) + ".tga", side, side, bits, seed * 10 + f});
  }
  return faces;
}

// `a` is taken by value, so the result is a fresh list of `a` followed by `b`, and the caller's
// lists stay as they were.
std::vector<GoldenPicture> Join(std::vector<GoldenPicture> a, const std::vector<GoldenPicture>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Copies are joined by commas with none at the end: Repeat("64", 3) is "64,64,64", and zero times
// gives an empty string.
std::string Repeat(const std::string& value, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += (i == 0 ? "" : ",") + value;
  return text;
}

// Six resolution keys, each a list of 16 numbers.
std::string Resolutions(const std::string (&faces)[6]) {
  std::string text;
  // Keys are numbered from 1, so faces[0] becomes Face1Resolution.
  for (int f = 0; f < 6; ++f)
    text += "Face" + std::to_string(f + 1) + "Resolution=" + faces[f] + "\n";
  return text;
}

// Faces 1, 3, 4 and 6 give 64 for all 16 entries, face 2 mixes 64 and 0, and face 5 gives 0 for
// all 16.
std::string All64() {
  const std::string every = Repeat("64", 16);
  const std::string faces[6] = {
      every, "64,0,64,0,0,64,0,64,64,64,64,64,0,0,0,0", every, every, Repeat("0", 16), every};
  return Resolutions(faces);
}

// `extra` is appended raw, so it must end in a newline like the keys before it, or the next
// section's header would join its last line.
std::string Cube(int n, const std::string& basename, const std::string& format,
                 const std::string& extra) {
  return "[Cube_" + std::to_string(n) + "]\nBasenameTGA=" + basename + "\nFormat=" + format + "\n" +
         extra;
}

std::string Palette(const std::string& colors, const std::vector<std::string>& sets) {
  std::string text = "[Palette_1]\n";
  // An empty `colors` leaves NumberOfColors out altogether, as palette_only needs.
  if (!colors.empty()) text += "NumberOfColors=" + colors + "\n";
  // TotalFileSets always matches the number of sets given; fail_missing_file_set writes its
  // section by hand to break that.
  text += "TotalFileSets=" + std::to_string(sets.size()) + "\n";
  for (std::size_t i = 0; i < sets.size(); ++i)
    text += "FileSet_" + std::to_string(i + 1) + "=" + sets[i] + "\n";
  return text;
}

// TotalCubes is written as given, so fail_negative_count can pass -1.
std::string General(int cubes) {
  return "[General]\nTotalCubes=" + std::to_string(cubes) + "\n";
}

// Palette samples shared by many cases, all in samples/: one is not square (64 by 48), and one is
// 16-bit.
const std::vector<GoldenPicture> kSamples = {
    {"samples/one.tga", 64, 48, 24, 901},
    {"samples/two.tga", 40, 40, 24, 902},
    {"samples/three.tga", 32, 32, 16, 903},
};

// Like Cube, but the section names an equirectangular picture with Panorama instead of face files.
std::string PanoramaCube(int n, const std::string& panorama, const std::string& format,
                         const std::string& extra) {
  return "[Cube_" + std::to_string(n) + "]\nPanorama=" + panorama + "\nFormat=" + format + "\n" +
         extra;
}

// Cubes projected from equirectangular panoramas named in an INI, and the refusals of
// their keys and pictures.
void AddPanoramaCases(std::vector<GoldenCase>& cases) {
  // 256 by 128 is two to one, the shape that fail_pano_not_2to1 breaks with 200 by 120.
  const GoldenPicture pano = {"pano/p.tga", 256, 128, 24, 906};
  const std::vector<GoldenPicture> pictures = Join({pano}, kSamples);
  const std::string palette = Palette("64", {"pano/*.tga", "samples/*.tga"});
  const std::string faces[6] = {Repeat("128", 16),
                                Repeat("64", 16),
                                Repeat("0", 15) + ",128",
                                Repeat("128", 16),
                                Repeat("128", 8) + "," + Repeat("64", 8),
                                Repeat("64", 16)};
  cases.push_back({"pano_default",
                   pictures,
                   General(1) + palette + PanoramaCube(1, "pano/p.tga", "CompressedLZWPal8", ""),
                   {}});
  // A yaw beyond a turn, a face side given, the camera keys, and a cube of face files
  // beside the projected one.
  cases.push_back(
      {"pano_yaw_faces",
       Join(pictures, Faces("faces", "m", 256, 24, 10)),
       General(2) + palette +
           PanoramaCube(1, "pano\\p.tga", "Uncompressed565",
                        "FaceSize=512\nYaw=-450\nCameraOrientation.x=0.5\n" + Resolutions(faces)) +
           Cube(2, "faces/m*.tga", "CompressedLZW888", All64()),
       {}});
  cases.push_back(
      {"pano_yaw_fraction",
       pictures,
       General(1) + palette + PanoramaCube(1, "pano/p.tga", "CompressedLZW565", "Yaw=+37.25\n"),
       {}});
  const std::string cube = "Uncompressed565";
  // Every refusal uses the same format, and each adds its own pictures to the panorama and samples
  // and gets a one-cube INI with the shared palette, so only the key under test differs from a
  // good case.
  auto failing = [&](const std::string& name, const std::string& extra,
                     std::vector<GoldenPicture> more) {
    cases.push_back({name, Join(pictures, more), General(1) + palette + extra, {}});
  };
  failing("fail_pano_and_basename",
          PanoramaCube(1, "pano/p.tga", cube, "BasenameTGA=faces/g*.tga\n"), {});
  // An empty Panorama value, unlike fail_pano_missing, which names a file that is never written.
  failing("fail_pano_empty", PanoramaCube(1, "", cube, ""), {});
  failing("fail_pano_missing", PanoramaCube(1, "pano/none.tga", cube, ""), {});
  failing("fail_pano_face_size", PanoramaCube(1, "pano/p.tga", cube, "FaceSize=300\n"), {});
  failing("fail_pano_yaw", PanoramaCube(1, "pano/p.tga", cube, "Yaw=ninety\n"), {});
  failing("fail_pano_not_2to1", PanoramaCube(1, "pano/q.tga", cube, ""),
          {{"pano/q.tga", 200, 120, 24, 907}});
  failing("fail_pano_16bit", PanoramaCube(1, "pano/r.tga", cube, ""),
          {{"pano/r.tga", 256, 128, 16, 908}});
  failing("fail_pano_unknown_format", PanoramaCube(1, "pano/p.tga", "CompressedLZW999", ""), {});
}

// These cases have an empty INI and command-line words instead; each -o names <case>.cub, the same
// place where the INI cases put their cube files.
std::vector<GoldenCase> MakePhotoCases() {
  const GoldenPicture pano = {"photo.tga", 256, 128, 24, 909};
  const GoldenPicture second = {"second.tga", 256, 128, 24, 910};
  std::vector<GoldenCase> cases;
  cases.push_back({"photo_default", {pano}, "", {"photo.tga", "-o", "photo_default.cub"}});
  cases.push_back({"photo_options",
                   {pano, second},
                   "",
                   {"--format", "Uncompressed565", "--colors", "32", "--size", "512", "photo.tga",
                    "second.tga", "-o", "photo_options.cub"}});
  return cases;
}

// The names here key the records in tests/data/golden, so renaming a case means renaming its
// records too.
std::vector<GoldenCase> MakeCases() {
  std::vector<GoldenCase> cases;
  // Nine formats for nine cubes over the same 24-bit faces; the names differ in letter case.
  const char* formats24[] = {"Uncompressed888",  "uncompressed555",      "UNCOMPRESSED565",
                             "UncompressedPal8", "CompressedFractalFIF", "CompressedLZWPal8",
                             "CompressedLZW555", "CompressedLZW565",     "CompressedLZW888"};
  {
    std::string ini = General(9) + Palette("256", {"faces\\*.tga"});
    for (int i = 0; i < 9; ++i) {
      std::string extra = All64();
      // With i % 3, cubes 2, 5 and 8 get numeric camera keys, cubes 3, 6 and 9 get a non-numeric
      // key and zeros, and the others get none.
      if (i % 3 == 1) extra += "CameraPosition.x=1.5\nCameraOrientation.y=-2\nCameraUpVector.z=3\n";
      if (i % 3 == 2) extra += "CameraPosition.z=abc\nCameraOrientation.z=0\nCameraUpVector.y=0\n";
      ini += Cube(i + 1, "faces\\a*.tga", formats24[i], extra);
    }
    cases.push_back({"formats24", Faces("faces", "a", 256, 24, 1), ini, {}});
  }
  {
    // The seven formats other than the two 888 ones, which fail_888_from_16 tries on 16-bit faces.
    const char* formats16[] = {"Uncompressed555",      "Uncompressed565",   "UncompressedPal8",
                               "CompressedFractalFIF", "CompressedLZWPal8", "CompressedLZW555",
                               "CompressedLZW565"};
    // 236 colours drawn from the faces and the samples together.
    std::string ini = General(7) + Palette("236", {"faces/*.tga", "samples/*.tga"});
    for (int i = 0; i < 7; ++i)
      ini += Cube(i + 1, "faces/b*.tga", formats16[i], All64());
    cases.push_back({"formats16", Join(Faces("faces", "b", 256, 16, 2), kSamples), ini, {}});
  }
  {
    const std::string faces[6] = {"256,128,64,0,256,256,128,128,64,64,0,0,256,128,64,256",
                                  Repeat("64", 16),
                                  Repeat("128", 16),
                                  "0,0,0,0,0,256,256,0,0,256,256,0,0,0,0,0",
                                  "64,128,256,64,128,256,64,128,256,64,128,256,64,128,256,64",
                                  Repeat("0", 15) + ",256"};
    // Both cubes read the same faces with the same resolutions; the second stores 555 and adds a
    // camera key.
    const std::string ini =
        General(2) + Palette("256", {"samples\\*.tga"}) +
        Cube(1, "big\\c*.tga", "CompressedLZWPal8", Resolutions(faces)) +
        Cube(2, "big\\c*.tga", "Uncompressed555", Resolutions(faces) + "CameraPosition.y=-7.25\n");
    cases.push_back({"enlarge1016", Join(Faces("big", "c", 1016, 24, 3), kSamples), ini, {}});
  }
  {
    const std::string faces[6] = {"128,64,128,64,64,128,64,128,128,128,64,64,0,0,128,128",
                                  Repeat("128", 16),
                                  Repeat("64", 16),
                                  "128,0,128,0,0,128,0,128,64,0,64,0,0,64,0,64",
                                  Repeat("128", 16),
                                  Repeat("64", 8) + "," + Repeat("0", 8)};
    // Cube 2 gives no resolution keys at all, beside the full set of cube 1.
    const std::string ini = General(2) + Palette("236", {"faces\\*.tga"}) +
                            Cube(1, "faces\\d*.tga", "CompressedLZW565", Resolutions(faces)) +
                            Cube(2, "faces\\d*.tga", "CompressedLZWPal8", "");
    cases.push_back({"enlarge504", Faces("faces", "d", 504, 16, 4), ini, {}});
  }
  {
    // Tiles of 2048-pixel faces are 512 pixels; any number other than 0, 64, 128 and 256
    // stores a tile at 512.
    const std::string none = Repeat("0", 16);
    const std::string faces[6] = {
        "512,300,0,0," + Repeat("0", 12), none, none, none, Repeat("0", 15) + ",1",
        "256,128,64," + Repeat("0", 13)};
    const std::string ini = General(2) + Palette("236", {"samples/*.tga"}) +
                            Cube(1, "huge/e*.tga", "Uncompressed565", Resolutions(faces)) +
                            Cube(2, "huge/e*.tga", "CompressedLZWPal8", Resolutions(faces));
    cases.push_back({"res512", Join(Faces("huge", "e", 2048, 16, 5), kSamples), ini, {}});
  }
  {
    // Three file sets, a folder found without regard to case, comments, a repeated
    // section (the first wins) and tiles at the default resolution.
    const std::string ini =
        "; golden case\n" + General(2) + "[general]\nTotalCubes=5\n" +
        "[Palette_1]\nNumberOfColors=16\nTotalFileSets=3\n" + "; the faces, then the samples\n" +
        "FileSet_1=faces\\*.tga\nFileSet_2=SAMPLES\\*.tga\n" + "FileSet_3=more/*.tga\n" +
        Cube(1, "faces\\f*.tga", "UncompressedPal8", "") +
        Cube(2, "faces\\f*.tga", "CompressedLZW888", "Face3Resolution=\n");
    // The two pictures in more/ are small, of unequal sizes, and one is 16-bit; only FileSet_3
    // reaches them.
    cases.push_back({"filesets",
                     Join(Join(Faces("faces", "f", 512, 24, 6), kSamples),
                          {{"more/x.tga", 20, 30, 24, 904}, {"more/y.tga", 17, 9, 16, 905}}),
                     ini,
                     {}});
  }
  // No cubes, and a palette section without a colour count.
  cases.push_back({"palette_only", kSamples, General(0) + Palette("", {"samples\\*.tga"}), {}});

  // Builds that fail, each for another reason.
  const std::vector<GoldenPicture> faces256 = Join(Faces("faces", "g", 256, 24, 7), kSamples);
  // The failing cases reuse faces g1 to g6, the samples and this palette, so each one changes a
  // single thing.
  const std::string palette = Palette("256", {"samples\\*.tga"});
  // `pictures` is taken by value and moved in, so the callers below can pass a copy they have
  // changed.
  auto failing = [&](const std::string& name, const std::string& ini,
                     std::vector<GoldenPicture> pictures) {
    cases.push_back({name, std::move(pictures), ini, {}});
  };
  // The first cube is well formed; the format name of the second has one digit too many, so the
  // fault lies in a later cube.
  failing("fail_second_cube",
          General(2) + palette + Cube(1, "faces\\g*.tga", "CompressedLZW888", All64()) +
              Cube(2, "faces\\g*.tga", "CompressedLZW8888", All64()),
          faces256);
  // The INI asks for h*.tga, but only g*.tga faces are written.
  failing("fail_missing_face",
          General(1) + palette + Cube(1, "faces\\h*.tga", "Uncompressed565", All64()), faces256);
  failing("fail_888_from_16",
          General(1) + palette + Cube(1, "faces\\b*.tga", "Uncompressed888", All64()),
          Join(Faces("faces", "b", 256, 16, 8), kSamples));
  failing("fail_unknown_format",
          General(1) + palette + Cube(1, "faces\\g*.tga", "Uncompressed999", All64()), faces256);
  failing("fail_empty_format", General(1) + palette + Cube(1, "faces\\g*.tga", "", All64()),
          faces256);
  // A basename without the * wildcard.
  failing("fail_no_wildcard",
          General(1) + palette + Cube(1, "faces\\g1.tga", "Uncompressed565", All64()), faces256);
  failing("fail_no_basename", General(1) + palette + "[Cube_1]\nFormat=Uncompressed565\n",
          faces256);
  failing("fail_resolution", General(1) + palette + Cube(1, "faces\\g*.tga", "Uncompressed565", ""),
          faces256);
  {
    // Each variant copies faces256 and spoils one face: index 2 is g3.tga, index 1 is g2.tga and
    // index 3 is g4.tga.
    std::vector<GoldenPicture> mixed = faces256;
    mixed[2].width = mixed[2].height = 128;
    failing("fail_mixed_sizes",
            General(1) + palette + Cube(1, "faces\\g*.tga", "Uncompressed565", All64()), mixed);
    mixed = faces256;
    // Only the height changes, which leaves g2.tga at 256 by 128.
    mixed[1].height = 128;
    failing("fail_not_square",
            General(1) + palette + Cube(1, "faces\\g*.tga", "Uncompressed565", All64()), mixed);
    mixed = faces256;
    mixed[3].bits = 16;
    failing("fail_mixed_depth",
            General(1) + palette + Cube(1, "faces\\g*.tga", "Uncompressed565", All64()), mixed);
  }
  // 250 is not a multiple of 4, unlike every other face side in these cases.
  failing("fail_width_not_multiple_of_4",
          General(1) + palette + Cube(1, "faces\\k*.tga", "Uncompressed565", All64()),
          Join(Faces("faces", "k", 250, 24, 9), kSamples));
  // TotalCubes=-1, with a palette and no cube sections.
  failing("fail_negative_count", General(-1) + palette, kSamples);
  failing("fail_no_palette", General(1) + Cube(1, "faces\\g*.tga", "Uncompressed565", All64()),
          faces256);
  // A colour count above what a 32-bit integer holds.
  failing("fail_too_many_colors", General(0) + Palette("99999999999", {"samples\\*.tga"}),
          kSamples);
  // TotalFileSets says two, but only FileSet_1 is given.
  failing("fail_missing_file_set",
          General(0) + "[Palette_1]\nTotalFileSets=2\nFileSet_1=samples\\*.tga\n", kSamples);
  // An empty INI text writes no file, so the build looks for an INI that is not there.
  failing("fail_missing_ini", "", kSamples);
  // Its file set names a folder that no picture is written to.
  cases.push_back(
      {"palette_no_samples", kSamples, General(0) + Palette("256", {"nothing\\*.tga"}), {}});
  // A palette section with no TotalFileSets key.
  failing("fail_no_file_sets", General(0) + "[Palette_1]\nNumberOfColors=64\n", kSamples);
  // TotalCubes=3, with sections Cube_1 and Cube_3 only.
  failing("fail_missing_section",
          General(3) + palette + Cube(1, "faces\\g*.tga", "Uncompressed565", All64()) +
              Cube(3, "faces\\g*.tga", "Uncompressed565", All64()),
          faces256);
  AddPanoramaCases(cases);
  return cases;
}

// One byte, chosen by (seed + channel) % 3: 0 gives a horizontal ramp that is steeper for later
// channels, 1 gives a vertical ramp that is flatter for later channels, and 2 gives an 8-pixel
// checkerboard of 200 or 40 plus up to 15. For seed 11 and channel 0 it is case 2, so at x=9, y=0
// it is 200 + (mix & 15). The ramps wrap within 0..255, and case 2 tops out at 215.
std::uint8_t Channel(int seed, int x, int y, int channel) {
  // Unsigned arithmetic wraps instead of overflowing, and the offset this gives shifts equal
  // patterns of different seeds apart.
  const std::uint32_t mix =
      static_cast<std::uint32_t>(seed * 2654435761u) ^ static_cast<std::uint32_t>(channel * 40503);
  switch ((seed + channel) % 3) {
    case 0:
      return static_cast<std::uint8_t>((x * (channel + 1) + (mix >> 5)) & 0xFF);
    case 1:
      return static_cast<std::uint8_t>((y * 3 / (channel + 1) + (mix >> 9)) & 0xFF);
    default:
      return static_cast<std::uint8_t>(((x / 8 + y / 8) % 2 ? 200 : 40) + (mix & 15));
  }
}

bool WritePicture(const GoldenPicture& picture, const std::string& folder) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  std::vector<std::uint8_t> rgb(count * 3);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      // A block of the colour key here and there.
      const bool key = ((x / 16) * 7 + (y / 16) * 3 + picture.seed) % 11 == 0;
      // Key pixels are 255, 0, 255 in channel order; for seed 11, the block at x and y 0..15 is a
      // key block, as (0 + 0 + 11) % 11 is 0.
      for (int c = 0; c < 3; ++c)
        p[c] = key ? (c == 1 ? 0 : 255) : Channel(picture.seed, x, y, c);
    }
  }
  // Only the picture's own folder is made, one level deep; mkdir's result is ignored, so an
  // existing folder does no harm.
  const std::string path = folder + "/" + picture.path;
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
  // Any depth other than 24 bits is written as 16, and the writer's result of 1 means success.
  if (picture.bits == 24) {
    return TgaWrite24(rgb.data(), picture.width, picture.height, 0, path.c_str()) == 1;
  }
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The top five bits of each channel are kept, red in bits 10 to 14, green in 5 to 9 and blue
    // in 0 to 4: the key colour 255, 0, 255 becomes 0x7C1F.
    words[i] = static_cast<std::uint16_t>((rgb[3 * i] >> 3) << 10 | (rgb[3 * i + 1] >> 3) << 5 |
                                          (rgb[3 * i + 2] >> 3));
  }
  return TgaWrite16(words.data(), picture.width, picture.height, 0, 0x3E0, path.c_str()) == 1;
}

}  // namespace

// The list is built on the first call; C++ makes that first initialization thread-safe, and the
// vector lives until the program ends, so references into it kept by the tests stay valid.
const std::vector<GoldenCase>& GoldenCases() {
  static const std::vector<GoldenCase> cases = MakeCases();
  return cases;
}

const std::vector<GoldenCase>& GoldenPhotoCases() {
  static const std::vector<GoldenCase> cases = MakePhotoCases();
  return cases;
}

bool WriteGoldenCase(const GoldenCase& golden, const std::string& folder) {
  // Pictures are written first, so a case without an INI still gets them.
  for (const GoldenPicture& picture : golden.pictures) {
    if (!WritePicture(picture, folder)) return false;
  }
  if (golden.ini.empty()) return true;  // a build of a file that is not there
  // Binary mode writes the INI's "\n" line ends unchanged.
  std::FILE* ini = std::fopen(GoldenIniPath(golden, folder).c_str(), "wb");
  if (ini == nullptr) return false;
  const bool written =
      std::fwrite(golden.ini.data(), 1, golden.ini.size(), ini) == golden.ini.size();
  // fclose runs whether or not fwrite wrote everything, and both must succeed.
  return std::fclose(ini) == 0 && written;
}

std::string GoldenIniPath(const GoldenCase& golden, const std::string& folder) {
  return folder + "/" + golden.name + ".ini";
}

std::string WithoutFolder(std::string text, const std::string& folder) {
  // Each search resumes after the inserted "@DIR@" (5 characters), so the marker is never searched
  // again; with folder "/tmp/x", "/tmp/x/a and /tmp/x/b" becomes "@DIR@/a and @DIR@/b".
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    text.replace(at, folder.size(), "@DIR@");
    at += 5;
  }
  return text;
}

}  // namespace panomix::test
