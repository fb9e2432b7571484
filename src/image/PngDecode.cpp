// PNG through libpng. libpng reports errors by longjmp, so the frames between setjmp and
// the library hold nothing with a destructor; what must outlive a jump (the message, a work
// buffer) lives in PngState.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "image/ImageDecode.h"

namespace panomix {
namespace {

struct PngState {
  ImageInput* input = nullptr;
  char message[256] = {};
  std::uint8_t* whole = nullptr;  // the interlaced image with alpha, 4 bytes a pixel
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  if (state->message[0] == '\0')
    std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Ancillary chunk trouble is survivable and says nothing the user can act on.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep out, std::size_t size) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (state->input->Read(out, size) != size) png_error(png, "the file ends inside the image data");
}

// Asks libpng for 8-bit RGB or RGBA whatever the file holds; true when there is alpha.
bool RequestRgb8(png_structp png, png_infop info) {
  const int colorType = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (transparency) png_set_tRNS_to_alpha(png);
  // Rounds to the nearest 8-bit level rather than dropping the low byte.
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  return transparency || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
}

void SplitRgba(const std::uint8_t* rgba, std::uint8_t* rgb, std::uint8_t* alpha,
               std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
    alpha[i] = rgba[4 * i + 3];
  }
}

// Everything after the header: may longjmp back to DecodePng.
bool ReadPngPixels(png_structp png, png_infop info, PngState& state, TgaImage& image, bool hasAlpha,
                   const ImageLoadLimits& limits, ImageLoadError& why) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != width * (hasAlpha ? 4 : 3)) {
    return Refuse(why, ImageLoadErrorKind::kUnsupported, "an unexpected PNG pixel layout");
  }
  if (!hasAlpha) {
    // Each pass refines rows in place, so the plane itself takes every pass.
    for (int pass = 0; pass < passes; ++pass) {
      for (std::size_t y = 0; y < height; ++y)
        png_read_row(png, image.pixels + y * width * 3, nullptr);
    }
  } else if (passes == 1) {
    if (!EnsureRowScratch(image, width * 4, why)) return false;
    for (std::size_t y = 0; y < height; ++y) {
      png_read_row(png, image.rowScratch, nullptr);
      SplitRgba(image.rowScratch, image.pixels + y * width * 3, image.alpha + y * width, width);
    }
  } else {
    if (!CheckWorkBuffer(width * height * 8, limits, why)) return false;
    state.whole = static_cast<std::uint8_t*>(std::malloc(width * height * 4));
    if (state.whole == nullptr) {
      return Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory for an interlaced PNG");
    }
    for (int pass = 0; pass < passes; ++pass) {
      for (std::size_t y = 0; y < height; ++y)
        png_read_row(png, state.whole + y * width * 4, nullptr);
    }
    SplitRgba(state.whole, image.pixels, image.alpha, width * height);
  }
  // The end chunk and the last checksum: a file cut short after its pixels is still cut short.
  png_read_end(png, nullptr);
  return true;
}

bool ReadPng(png_structp png, png_infop info, PngState& state, TgaImage& image,
             const ImageLoadLimits& limits, ImageLoadError& why) {
  png_read_info(png, info);
  const bool hasAlpha = RequestRgb8(png, info);
  if (!PrepareDecodedImage(image, png_get_image_width(png, info), png_get_image_height(png, info),
                           hasAlpha, limits, why)) {
    return false;
  }
  return ReadPngPixels(png, info, state, image, hasAlpha, limits, why);
}

}  // namespace

bool SniffPng(std::span<const std::uint8_t> head) {
  constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return head.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), head.begin());
}

bool DecodePng(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
               ImageLoadError& why) {
  PngState state;
  state.input = &input;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (png == nullptr) return Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory");
  png_infop info = png_create_info_struct(png);
  volatile bool done = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &state, ReadPngBytes);
    // The library's own size limit stays above ours, so that ours gives the reason.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Text, ICC profiles, gamma and every other metadata chunk are skipped unread: none
    // changes a pixel here, and libpng would otherwise allocate whatever length a chunk
    // claims before finding the file too short. Only the chunks pixels need stay.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    done = ReadPng(png, info, state, image, limits, why);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  std::free(state.whole);
  if (done) return true;
  if (state.message[0] != '\0') {
    return Refuse(why, ImageLoadErrorKind::kCorrupt, std::string("PNG: ") + state.message);
  }
  return Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory");
}

}  // namespace panomix
