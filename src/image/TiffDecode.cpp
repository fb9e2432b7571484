// TIFF through libtiff, from an ImageInput by client procedures. Grey and RGB images of 8
// or 16 bits, stored pixel by pixel (the usual kind), are read row by row or tile by tile
// and keep their alpha as stored; every other kind libtiff can turn into RGBA (palette,
// YCbCr, CMYK, 1 to 4 bits, planes stored apart) is read through its RGBA interface.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/ImageDecode.h"

namespace panomix {
namespace {

struct TiffState {
  ImageInput* input = nullptr;
  char message[256] = {};
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t size) {
  if (size < 0) return -1;
  return static_cast<tmsize_t>(
      static_cast<TiffState*>(handle)->input->Read(out, static_cast<std::size_t>(size)));
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  ImageInput& input = *static_cast<TiffState*>(handle)->input;
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = input.Tell();
  if (whence == SEEK_END) base = input.Size();
  // libtiff hands negative steps as huge unsigned offsets; wrapping gives the intended sum.
  const std::uint64_t target = base + offset;
  return input.Seek(target) ? target : static_cast<toff_t>(-1);
}

int CloseProc(thandle_t) {
  return 0;
}
toff_t SizeProc(thandle_t handle) {
  return static_cast<TiffState*>(handle)->input->Size();
}
int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* state = static_cast<TiffState*>(user);
  if (state->message[0] == '\0') {
    std::vsnprintf(state->message, sizeof state->message, format, arguments);
  }
  return 1;
}

// Unknown tags and the like: nothing the user can act on.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 1;
  std::uint16_t bits = 1;
  std::uint16_t photometric = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t format = SAMPLEFORMAT_UINT;
  std::uint16_t extraCount = 0;

  std::uint16_t ColorSamples() const { return static_cast<std::uint16_t>(samples - extraCount); }
  bool HasAlpha() const { return extraCount > 0; }
  // Grey or RGB, 8 or 16 bits, pixel by pixel, at most one extra sample (alpha).
  bool Direct() const {
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && ColorSamples() == 1;
    const bool rgb = photometric == PHOTOMETRIC_RGB && ColorSamples() == 3;
    return (grey || rgb) && (bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG &&
           format == SAMPLEFORMAT_UINT && extraCount <= 1;
  }
};

TiffLayout ReadLayout(TIFF* tiff) {
  TiffLayout layout;
  std::uint16_t* extraTypes = nullptr;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &layout.extraCount, &extraTypes);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
    layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  if (layout.extraCount > layout.samples) layout.extraCount = 0;
  return layout;
}

// One run of `count` pixels in the file's samples to the plane (and alpha).
void ConvertRun(const TiffLayout& layout, const std::uint8_t* in, std::uint8_t* rgb,
                std::uint8_t* alpha, std::size_t count) {
  const std::size_t step = layout.samples;
  const bool grey = layout.ColorSamples() == 1;
  const auto* wide = reinterpret_cast<const std::uint16_t*>(in);
  const auto sample = [&](std::size_t i) { return layout.bits == 8 ? in[i] : Round16To8(wide[i]); };
  for (std::size_t p = 0; p < count; ++p) {
    const std::size_t at = p * step;
    for (int c = 0; c < 3; ++c)
      rgb[3 * p + c] = sample(grey ? at : at + c);
    if (alpha) alpha[p] = sample(at + layout.ColorSamples());
  }
}

bool ReadStrips(TIFF* tiff, const TiffLayout& layout, TgaImage& image, ImageLoadError& why) {
  const std::size_t width = layout.width;
  const std::size_t rowBytes = width * layout.samples * (layout.bits / 8);
  if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) != rowBytes) {
    return Refuse(why, ImageLoadErrorKind::kUnsupported, "an unexpected TIFF row size");
  }
  if (!EnsureRowScratch(image, rowBytes, why)) return false;
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    std::memset(image.rowScratch, 0, rowBytes);  // a short row reads as zero, as a tile does
    if (TIFFReadScanline(tiff, image.rowScratch, y, 0) < 0) return false;
    ConvertRun(layout, image.rowScratch, image.pixels + y * width * 3,
               layout.HasAlpha() ? image.alpha + y * width : nullptr, width);
  }
  return true;
}

bool ReadTiles(TIFF* tiff, const TiffLayout& layout, TgaImage& image, const ImageLoadLimits& limits,
               ImageLoadError& why) {
  std::uint32_t tileWidth = 0;
  std::uint32_t tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const std::uint64_t tileBytes =
      std::uint64_t{tileWidth} * tileHeight * layout.samples * (layout.bits / 8);
  if (tileWidth == 0 || tileHeight == 0 ||
      static_cast<std::uint64_t>(TIFFTileSize64(tiff)) != tileBytes) {
    return Refuse(why, ImageLoadErrorKind::kCorrupt, "TIFF: bad tile size");
  }
  if (!CheckWorkBuffer(tileBytes, limits, why)) return false;
  if (!EnsureRowScratch(image, static_cast<std::size_t>(tileBytes), why)) return false;
  const std::size_t pixelBytes = layout.samples * (layout.bits / 8u);
  for (std::uint32_t top = 0; top < layout.height; top += tileHeight) {
    for (std::uint32_t left = 0; left < layout.width; left += tileWidth) {
      // A damaged tile may decode short: what it lacks reads as zero, never as what the
      // scratch held before, so that a file gives the same picture each time.
      std::memset(image.rowScratch, 0, static_cast<std::size_t>(tileBytes));
      if (TIFFReadTile(tiff, image.rowScratch, left, top, 0, 0) < 0) return false;
      const std::uint32_t across = std::min(tileWidth, layout.width - left);
      const std::uint32_t down = std::min(tileHeight, layout.height - top);
      for (std::uint32_t y = 0; y < down; ++y) {
        const std::size_t at = std::size_t{top + y} * layout.width + left;
        ConvertRun(layout, image.rowScratch + std::size_t{y} * tileWidth * pixelBytes,
                   image.pixels + at * 3, layout.HasAlpha() ? image.alpha + at : nullptr, across);
      }
    }
  }
  return true;
}

bool ReadThroughRgba(TIFF* tiff, const TiffLayout& layout, TgaImage& image,
                     const ImageLoadLimits& limits, ImageLoadError& why) {
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tiff, reason)) {
    return Refuse(why, ImageLoadErrorKind::kUnsupported, std::string("TIFF: ") + reason);
  }
  const std::size_t count = std::size_t{layout.width} * layout.height;
  if (!CheckWorkBuffer(count * 8, limits, why)) return false;
  // Zeroed: a damaged file may leave parts of the raster unwritten, and what it then shows
  // must not depend on what the memory held before.
  auto* raster = static_cast<std::uint32_t*>(std::calloc(count, 4));
  if (raster == nullptr) return Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory");
  const bool read = TIFFReadRGBAImageOriented(tiff, layout.width, layout.height, raster,
                                              ORIENTATION_TOPLEFT, 1) != 0;
  for (std::size_t i = 0; read && i < count; ++i) {
    image.pixels[3 * i] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
    image.pixels[3 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
    image.pixels[3 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    if (layout.HasAlpha()) image.alpha[i] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
  }
  std::free(raster);
  return read;
}

bool ReadTiff(TIFF* tiff, TgaImage& image, const ImageLoadLimits& limits, ImageLoadError& why) {
  const TiffLayout layout = ReadLayout(tiff);
  if (!PrepareDecodedImage(image, layout.width, layout.height, layout.HasAlpha(), limits, why)) {
    return false;
  }
  if (!layout.Direct()) return ReadThroughRgba(tiff, layout, image, limits, why);
  if (TIFFIsTiled(tiff)) return ReadTiles(tiff, layout, image, limits, why);
  return ReadStrips(tiff, layout, image, why);
}

}  // namespace

// Both byte orders, classic TIFF (42) and BigTIFF (43).
bool SniffTiff(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0;
  const std::uint8_t version = little ? head[2] : head[3];
  return (little || big) && (version == 42 || version == 43);
}

bool DecodeTiff(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                ImageLoadError& why) {
  TiffState state;
  state.input = &input;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &state);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &state);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(limits.maxDecodedBytes));
  // "m": no memory mapping, every byte comes through ReadProc.
  TIFF* tiff = TIFFClientOpenExt("image", "rm", &state, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  const bool done = tiff != nullptr && ReadTiff(tiff, image, limits, why);
  if (tiff != nullptr) TIFFClose(tiff);
  if (done) return true;
  return Refuse(why, ImageLoadErrorKind::kCorrupt,
                state.message[0] ? std::string("TIFF: ") + state.message
                                 : "TIFF: the file could not be decoded");
}

}  // namespace panomix
