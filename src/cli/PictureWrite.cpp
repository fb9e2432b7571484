#include "cli/PictureWrite.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "image/Tga.h"
#include "platform/ReplacingFile.h"

namespace panomix::cli {
namespace {

// libpng reports through these; the error handler jumps back into WriteStream.
struct ErrorText {
  char text[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Nothing with a destructor lives in this frame, as libpng leaves it by longjmp.
bool WriteStream(std::FILE* file, const std::uint8_t* rgb, int width, int height,
                 ErrorText& error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(error.text, sizeof error.text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(error.text, sizeof error.text, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb + stride * static_cast<std::size_t>(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool OpenOutput(ReplacingFile& file, const std::string& path, std::string& why) {
  return path == kStandardOutputName ? file.OpenStandardOutput(why) : file.Open(path, why);
}

bool WritePngRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& why) {
  if (width <= 0 || height <= 0) {
    why = "an image needs at least one pixel";
    return false;
  }
  // Under a temporary name until the whole picture reached the disk: a full disk leaves
  // no cut file under the real name.
  ReplacingFile file;
  if (!OpenOutput(file, path, why)) return false;
  ErrorText error;
  if (!WriteStream(file.Stream(), rgb, width, height, error)) {
    // A failed write says more through its system reason than libpng's "Write Error".
    if (!std::ferror(file.Stream()) || file.Commit(why)) why = error.text;
    return false;
  }
  return file.Commit(why);
}

bool WriteTgaRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& why) {
  ReplacingFile file;
  if (!file.Open(path, why)) return false;
  TgaRefusal refusal = TgaRefusal::kNone;
  if (TgaWrite24ToStream(rgb, width, height, file.Stream(), &refusal) == 0 &&
      refusal != TgaRefusal::kWriteFailed) {
    why = TgaRefusalText(refusal);
    return false;
  }
  // A write that failed shows its system reason at Commit.
  return file.Commit(why);
}

std::vector<std::string> PictureFormatNames() {
  return {"png", "tga"};
}

const char* Extension(PictureFormat format) {
  return format == PictureFormat::kPng ? ".png" : ".tga";
}

bool WritePictureRgb(PictureFormat format, const std::string& path, const std::uint8_t* rgb,
                     int width, int height, std::string& why) {
  return format == PictureFormat::kPng ? WritePngRgb(path, rgb, width, height, why)
                                       : WriteTgaRgb(path, rgb, width, height, why);
}

}  // namespace panomix::cli
