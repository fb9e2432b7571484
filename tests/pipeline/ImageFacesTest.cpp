// Whole builds from faces, samples and panoramas in every image format: a build from any
// lossless format gives the cube file of the same pixels as true-colour TGA, byte for byte.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "pipeline/BuildDriver.h"
#include "platform/StatusSink.h"
#include "support/AnalyticScene.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<std::uint8_t>;

// A status sink that keeps every error text shown, one per line, so a failed assertion can print
// why the build stopped; status text is dropped.
class Errors final : public StatusSink {
 public:
  void SetStatusText(const std::string&) override {}
  void ShowErrorAndWait(const std::string& text) override { shown += text + "\n"; }
  std::string shown;
};

// Side of every face written here, in pixels: 512 x 512 pixels, in 8 x 8 blocks of one colour
// each.
constexpr int kSide = 512;
// Four levels in each of three channels give 4 x 4 x 4 = 64 map entries, few enough for the 8-bit
// indexes of a colour-mapped TGA.
constexpr int kMapColours = 64;

// The colour of map entry `e`: far apart, so that no two share a 5-bit level.
void MapColour(int e, std::uint8_t rgb[3]) {
  // Each channel takes two bits of e and maps them to 8, 88, 168 or 248; shifted right by 3 these
  // are 1, 11, 21 and 31, so entries stay apart at 5 bits. For e = 37 the bit pairs are 1, 1 and
  // 2, giving (88, 88, 168).
  rgb[0] = static_cast<std::uint8_t>((e & 3) * 80 + 8);
  rgb[1] = static_cast<std::uint8_t>(((e >> 2) & 3) * 80 + 8);
  rgb[2] = static_cast<std::uint8_t>(((e >> 4) & 3) * 80 + 8);
}

// A face of blocks in at most 64 colours, so that a colour-mapped file can hold it.
int FaceEntry(int face, int x, int y) {
  // Neighbouring 8 x 8 blocks differ by 1 across and by 3 down, and each face is shifted by 5. For
  // face 1, x = 20, y = 9: 2 + 3 + 5 = 10.
  return (x / 8 + 3 * (y / 8) + 5 * face) % kMapColours;
}

Bytes FaceRgb(int face) {
  // Red, green and blue bytes per pixel, rows top first: 512 x 512 x 3 = 786432 bytes.
  Bytes rgb(static_cast<std::size_t>(kSide) * kSide * 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x)
      MapColour(FaceEntry(face, x, y), &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3]);
  }
  return rgb;
}

void PutU16(Bytes& out, unsigned value) {
  // Low byte first, the order of TGA header fields.
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A colour-mapped TGA (type 1, or 9 run-length encoded in single-pixel raw packets), its
// 24-bit map stored blue, green, red, rows top first.
Bytes MappedTga(int face, bool runLength) {
  // Header: no image ID, a colour map present, then image type 1 or 9.
  Bytes out = {0, 1, static_cast<std::uint8_t>(runLength ? 9 : 1)};
  // Colour map spec: first entry 0, 64 entries of 24 bits each.
  PutU16(out, 0);
  PutU16(out, kMapColours);
  out.push_back(24);
  // X and Y origin 0, then width and height.
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, kSide);
  PutU16(out, kSide);
  // 8-bit indexes; descriptor 0x20 stores the first row at the top, matching FaceRgb's order.
  out.push_back(8);
  out.push_back(0x20);
  for (int e = 0; e < kMapColours; ++e) {
    std::uint8_t rgb[3];
    MapColour(e, rgb);
    // Map entries are stored blue, green, red, the reverse of MapColour's order.
    out.insert(out.end(), {rgb[2], rgb[1], rgb[0]});
  }
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Packet header 0 is a raw packet of one pixel, so the run-length body is 2 x 262144 bytes,
      // twice the type 1 body.
      if (runLength) out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(FaceEntry(face, x, y)));
    }
  }
  return out;
}

bool WriteTiff(const std::string& path, const Bytes& rgb, int width, int height, bool tiled) {
  // Writes interleaved 8-bit RGB either as strips of 16 rows or as 32 x 32 tiles. Returns false if
  // the file cannot be opened or any write fails.
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  bool written = true;
  if (tiled) {
    constexpr int kTile = 32;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    // 32 divides 512, so for the faces written here every tile lies wholly inside the image and
    // needs no padding.
    Bytes tile(kTile * kTile * 3);
    for (int ty = 0; ty < height; ty += kTile) {
      for (int tx = 0; tx < width; tx += kTile) {
        for (int y = 0; y < kTile; ++y) {
          for (int x = 0; x < kTile * 3; ++x)
            tile[y * kTile * 3 + x] = rgb[((ty + y) * width + tx) * 3 + x];
        }
        // After one failed write the && skips the remaining writes, and the function returns
        // false.
        written = written && TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) >= 0;
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    for (int y = 0; y < height; ++y) {
      // TIFFWriteScanline takes a non-const buffer, so each row is copied out of the const input.
      Bytes row(rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
      written = written && TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
    }
  }
  TIFFClose(tiff);
  return written;
}

bool WriteTiffStrips(const std::string& path, const Bytes& rgb, int width, int height) {
  return WriteTiff(path, rgb, width, height, false);
}

bool WriteTiffTiles(const std::string& path, const Bytes& rgb, int width, int height) {
  return WriteTiff(path, rgb, width, height, true);
}

bool WriteJpeg(const std::string& path, const Bytes& rgb, int width, int height) {
  // Encodes at quality 90 with libjpeg's defaults. The result is lossy, so the JPEG test compares
  // against the pixels this file decodes to rather than against FaceRgb.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct encoder{};
  jpeg_error_mgr errors{};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  jpeg_stdio_dest(&encoder, file);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 90, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  while (encoder.next_scanline < encoder.image_height) {
    // libjpeg takes a non-const row pointer, hence the const_cast; the row comes from
    // next_scanline, which each jpeg_write_scanlines call advances.
    JSAMPROW row = const_cast<std::uint8_t*>(&rgb[encoder.next_scanline * width * 3]);
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  // Success is judged by fclose alone.
  return std::fclose(file) == 0;
}

// An RGB PNG of 8 or 16 bits; 16-bit samples are 257 * v8, which round back to v8.
bool WritePng(const std::string& path, const Bytes& rgb, int width, int height, int depth) {
  // One byte per sample at depth 8, two at depth 16. Each source byte is repeated that many times,
  // so at 16 bits the value v is stored as v * 257 (90 becomes 0x5A5A = 23130) in either byte
  // order.
  const int bytes = depth / 8;
  Bytes wide;
  for (std::uint8_t v : rgb) {
    for (int b = 0; b < bytes; ++b)
      wide.push_back(v);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Marked volatile so its value can still be relied on after libpng longjmps back to the setjmp.
  volatile bool written = false;
  // Zero on the first return. If libpng reports an error it jumps back here with a nonzero value,
  // written stays false, and the struct is still destroyed and the file closed.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, &wide[static_cast<std::size_t>(y) * width * 3 * bytes]);
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

bool WritePng8(const std::string& path, const Bytes& rgb, int width, int height) {
  return WritePng(path, rgb, width, height, 8);
}

bool WritePng16(const std::string& path, const Bytes& rgb, int width, int height) {
  return WritePng(path, rgb, width, height, 16);
}

bool WriteTga(const std::string& path, const Bytes& rgb, int width, int height) {
  // TgaWrite24 returning 1 is taken as success.
  return TgaWrite24(rgb.data(), width, height, 0, path.c_str()) == 1;
}

// Each build writes cube.ini into the given folder and reads the cube.cub the build leaves beside
// it.
class ImageFacesTest : public ::testing::Test {
 protected:
  // Builds `ini` in a folder of its own and returns the cube file's bytes (empty on failure).
  Bytes Build(const TempDir& folder, const std::string& ini) {
    WriteFile(folder / "cube.ini", ini);
    // Cleared first, so errors.shown holds only this build's messages when an assertion prints it.
    errors.shown.clear();
    if (!BuildDriver(folder / "cube.ini", &errors)) return {};
    return ReadFileBytes(folder / "cube.cub");
  }

  Errors errors;
};

std::string FacesIni(const std::string& extension) {
  // One 32-colour palette taken from every face, and one cube of six faces. In the C++ string "\\"
  // is a single backslash in the INI, and the pattern F* must match files written as f1 to f6, so
  // these builds rely on name matching ignoring case.
  return "[General]\nTotalCubes=1\n[Palette_1]\nNumberOfColors=32\nTotalFileSets=1\n"
         "FileSet_1=faces\\*." +
         extension + "\n[Cube_1]\nBasenameTGA=faces\\F*." + extension +
         "\nFormat=CompressedLZWPal8\nFace1Resolution=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
}

// Each of the six lossless ways of writing the same faces must build the reference file byte for
// byte.
TEST_F(ImageFacesTest, LosslessFormatsBuildTheFileTheirPixelsBuildAsTrueColourTga) {
  using Writer = std::function<bool(const std::string&, int face)>;
  struct Case {
    const char* name;
    const char* extension;
    Writer write;
  };
  // Adapts a writer taking (path, rgb, width, height) to the Writer shape, giving it FaceRgb of
  // the face at 512 x 512.
  const auto rgbWriter = [](auto write) {
    return [write](const std::string& path, int face) {
      return write(path, FaceRgb(face), kSide, kSide);
    };
  };
  // MappedTga builds its indexes from FaceEntry, so its pixels equal FaceRgb. WriteFile reports no
  // result, so this writer returns true.
  const auto mapped = [](bool runLength) {
    return [runLength](const std::string& path, int face) {
      WriteFile(path, MappedTga(face, runLength));
      return true;
    };
  };
  const Case cases[] = {
      {"png 8-bit", "png", rgbWriter(WritePng8)},
      {"png 16-bit", "png", rgbWriter(WritePng16)},
      {"tiff strips", "tif", rgbWriter(WriteTiffStrips)},
      {"tiff tiles", "tif", rgbWriter(WriteTiffTiles)},
      {"colour-mapped tga", "tga", mapped(false)},
      {"run-length colour-mapped tga", "tga", mapped(true)},
  };
  // The reference: the same six faces as true-colour TGA, built once; every case must produce
  // exactly these bytes.
  TempDir reference;
  ::mkdir((reference / "faces").c_str(), 0755);
  for (int f = 1; f <= 6; ++f)
    ASSERT_TRUE(
        WriteTga(reference / ("faces/f" + std::to_string(f) + ".tga"), FaceRgb(f), kSide, kSide));
  const Bytes expected = Build(reference, FacesIni("tga"));
  ASSERT_FALSE(expected.empty()) << errors.shown;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps one case's faces and cube file away from the next.
    TempDir folder;
    ::mkdir((folder / "faces").c_str(), 0755);
    for (int f = 1; f <= 6; ++f) {
      ASSERT_TRUE(c.write(folder / ("faces/f" + std::to_string(f) + "." + c.extension), f));
    }
    const Bytes built = Build(folder, FacesIni(c.extension));
    ASSERT_FALSE(built.empty()) << errors.shown;
    EXPECT_TRUE(built == expected);
  }
}

// JPEG is lossy: its faces build what the pixels it decodes to build as TGA.
TEST_F(ImageFacesTest, JpegFacesBuildTheFileTheirDecodedPixelsBuild) {
  TempDir jpeg;
  TempDir decoded;
  ::mkdir((jpeg / "faces").c_str(), 0755);
  ::mkdir((decoded / "faces").c_str(), 0755);
  for (int f = 1; f <= 6; ++f) {
    const std::string path = jpeg / ("faces/f" + std::to_string(f) + ".jpg");
    ASSERT_TRUE(WriteJpeg(path, FaceRgb(f), kSide, kSide));
    ImageLoadError why;
    // LoadImageFile decodes the JPEG back, and those pixels written as true-colour TGA become the
    // reference the lossy files are compared with.
    TgaImage* image = LoadImageFile(path.c_str(), nullptr, &why);
    ASSERT_NE(image, nullptr) << why.reason;
    const bool written = TgaWrite24(image->pixels, kSide, kSide, 0,
                                    (decoded / ("faces/f" + std::to_string(f) + ".tga")).c_str());
    // Freed before the assertion, so a failed write still releases the image.
    TgaFree(image);
    ASSERT_TRUE(written);
  }
  // Both builds see the same decoded pixels, one through the JPEG loader and one through TGA, so
  // their files must match byte for byte.
  const Bytes expected = Build(decoded, FacesIni("tga"));
  ASSERT_FALSE(expected.empty()) << errors.shown;
  const Bytes built = Build(jpeg, FacesIni("jpg"));
  ASSERT_FALSE(built.empty()) << errors.shown;
  EXPECT_TRUE(built == expected);
}

// 1024 x 512: the 2:1 shape the builder requires of a panorama.
constexpr int kPanoramaWidth = 1024;

// The analytic scene as a panorama, pano/Scene.png, in a folder of its own.
void WritePanorama(const TempDir& folder) {
  ::mkdir((folder / "pano").c_str(), 0755);
  // Rendered at exactly twice as wide as high, then saved as an 8-bit PNG.
  const Bytes rgb = test::RenderSceneEquirect(kPanoramaWidth, kPanoramaWidth / 2, 2);
  ASSERT_TRUE(WritePng8(folder / "pano/Scene.png", rgb, kPanoramaWidth, kPanoramaWidth / 2));
}

// The palette comes from the panorama itself: a sample file set may name any image.
std::string PanoramaIni(const std::string& cubeKeys) {
  // 48 colours from pano\*.png; the cube's keys follow Format, so each caller adds either
  // BasenameTGA or Panorama with its options.
  return "[General]\nTotalCubes=1\n[Palette_1]\nNumberOfColors=48\nTotalFileSets=1\n"
         "FileSet_1=pano\\*.png\n[Cube_1]\nFormat=CompressedLZWPal8\n" +
         cubeKeys;
}

// A cube section naming the panorama builds the file that the faces `panomix faces` writes
// for it build, byte for byte, with the same size and yaw.
TEST_F(ImageFacesTest, PanoramaSectionBuildsWhatTheFacesCommandsFacesBuild) {
  // The faces command's options and the INI keys that ask the build for the same size and yaw.
  struct Case {
    const char* name;
    std::vector<std::string> facesOptions;
    std::string keys;
  };
  const Case cases[] = {
      {"default size and yaw", {}, ""},
      {"yaw", {"--yaw", "90"}, "Yaw=90\n"},
      {"face size", {"--size", "1024"}, "FaceSize=1024\nYaw=-30.5\n"},
  };
  // The yaw must turn the cube: the file differs from the one with none.
  Bytes unturned;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    WritePanorama(folder);
    // The faces command reads the panorama and writes its faces into faces/, where
    // BasenameTGA=faces\Scene_*.tga finds them.
    std::vector<std::string> args = {folder / "pano/Scene.png", "-o", folder / "faces"};
    args.insert(args.end(), c.facesOptions.begin(), c.facesOptions.end());
    // The face-size case also sets Yaw=-30.5 in its keys, so the faces command is given the same
    // yaw here.
    if (c.keys.find("Yaw=-30.5") != std::string::npos) {
      args.insert(args.end(), {"--yaw", "-30.5"});
    }
    ASSERT_EQ(cli::RunFacesCommand(args), cli::kExitOk);
    // Built first from the faces the command wrote, then from the Panorama key, in the same
    // folder.
    const Bytes fromFaces = Build(folder, PanoramaIni("BasenameTGA=faces\\Scene_*.tga\n"));
    ASSERT_FALSE(fromFaces.empty()) << errors.shown;
    // The name is found as the faces' names are: from the INI's folder, either slash, any case.
    const Bytes fromPanorama = Build(folder, PanoramaIni("Panorama=PANO\\scene.PNG\n" + c.keys));
    ASSERT_FALSE(fromPanorama.empty()) << errors.shown;
    EXPECT_TRUE(fromPanorama == fromFaces);
    // The first case, with default size and yaw, gives the unturned file. Later, only cases whose
    // keys begin with Yaw are compared with it.
    if (unturned.empty()) {
      unturned = fromPanorama;
    } else if (c.keys.starts_with("Yaw")) {
      EXPECT_FALSE(fromPanorama == unturned);
    }
  }
}

TEST_F(ImageFacesTest, PanoramaSectionsThatCannotBuildSayWhy) {
  struct Case {
    const char* name;
    std::string keys;
    std::string expected;  // "%s" stands for the INI path
  };
  const Case cases[] = {
      {"both keys", "BasenameTGA=faces\\f*.tga\nPanorama=pano\\Scene.png\n",
       "section Cube_1 in file %s names both BasenameTGA and Panorama: keep BasenameTGA for six "
       "face files or Panorama for one panorama"},
      {"missing", "Panorama=pano\\gone.png\n",
       "cannot load Panorama (pano\\gone.png) in section Cube_1 in file %s: cannot open image "
       "file pano\\gone.png: No such file or directory; check the path"},
      {"empty", "Panorama=\n",
       "Panorama in section Cube_1 in file %s names no file: write e.g. Panorama=photo.jpg"},
      {"not 2:1", "Panorama=pano\\square.png\n",
       "cannot project Panorama (pano\\square.png) in section Cube_1 in file %s: the panorama is "
       "64x64 pixels: an equirectangular panorama is exactly twice as wide as it is high (2:1)"},
      {"not an image", "Panorama=cube.ini\n",
       "cannot load Panorama (cube.ini) in section Cube_1 in file %s: cube.ini is not an image "
       "file Panomix can read: Panomix reads PNG, JPEG, TIFF and TGA files, recognised by their "
       "content; save the image as one of these"},
      {"face size", "Panorama=pano\\Scene.png\nFaceSize=700\n",
       "FaceSize (700) in section Cube_1 in file %s is not a face size: use 512, 1024 or 2048"},
      {"yaw", "Panorama=pano\\Scene.png\nYaw=right\n",
       "Yaw (right) in section Cube_1 in file %s is not a number of degrees: write e.g. Yaw=90 "
       "to turn face 1 a quarter turn to the right"},
  };
  // One folder serves every case; no case builds, so no cube.cub exists to affect the next.
  TempDir folder;
  WritePanorama(folder);
  // A 64 x 64 grey PNG: readable, but 1:1 rather than 2:1.
  ASSERT_TRUE(WritePng8(folder / "pano/square.png", Bytes(64 * 64 * 3, 90), 64, 64));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Build(folder, PanoramaIni(c.keys)).empty());
    std::string expected = c.expected;
    // %s becomes the full INI path, as the builder names it in its messages.
    expected.replace(expected.find("%s"), 2, folder / "cube.ini");
    // The builder's reason is the log's line before the error.
    const std::string log = test::ReadFileText(folder / "panomix.log");
    // The trailing newline requires the expected text to end a log line, not merely to begin one.
    EXPECT_NE(log.find(expected + "\n"), std::string::npos) << log;
    // A failed build leaves no cube file behind.
    EXPECT_FALSE(test::FileExists(folder / "cube.cub"));
  }
}

}  // namespace
}  // namespace panomix
