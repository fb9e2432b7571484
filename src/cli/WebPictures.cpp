/*
 * Encodes square RGBA tiles into PNG or JPEG bytes in memory with libpng and libjpeg, and turns
 * bytes into base64 text. Both libraries report fatal errors by longjmp. So WritePng and WriteJpeg
 * hold only plain values and library state, and the public wrappers own the vectors and copy a
 * failure's message into `why`. EncodeTilePicture always makes the PNG first and keeps it when any
 * pixel is not fully opaque. Otherwise it also makes a JPEG and keeps whichever is smaller. A side
 * of zero or less is refused before either library is called.
 */
#include "cli/WebPictures.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace panomix::cli {
namespace {

// Reached from libpng's callbacks through the pointers WritePng hands it: out collects the file,
// error keeps the fatal message.
struct PngSink {
  std::vector<std::uint8_t>* out = nullptr;
  char error[200] = "";
};

// libpng must not get control back from an error callback: the message is copied, cut to 199
// characters, and control jumps to WritePng's setjmp.
void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->error, sizeof sink->error, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped; only fatal errors reach `why`.
void OnPngWarning(png_structp, png_const_charp) {}

// Called for each chunk libpng produces; the chunks arrive in file order.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + length);
}

// The output is memory, so there is nothing to flush.
void FlushPng(png_structp) {}

// Nothing with a destructor lives in this frame, as libpng leaves it by longjmp; the sink's
// vector belongs to the caller.
bool WritePng(const std::uint8_t* rgba, int side, PngSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  // The info struct is not attempted when the write struct failed, so a null info stands for
  // either failure.
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink.error, sizeof sink.error, "out of memory");
    return false;
  }
  // setjmp returns nonzero when OnPngError jumps back; the structs are freed and the sink already
  // holds the message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, AppendPng, FlushPng);
  // 8 bits and four channels per pixel: each row is side * 4 bytes, written top row first below.
  png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(side) * 4;
  for (int y = 0; y < side; ++y)
    png_write_row(png, rgba + stride * static_cast<std::size_t>(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// manager must stay the first member: OnJpegError casts the library's err pointer back to the
// whole JpegError.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX] = "";
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->text);
  // The standard error_exit ends the process; jumping back lets WriteJpeg report failure instead.
  std::longjmp(error->jump, 1);
}

// The same promise as WritePng: only plain values and the library's own state here. The
// row of red, green, blue is the caller's.
bool WriteJpeg(const std::uint8_t* rgba, int side, int quality, std::uint8_t* row,
               unsigned char** buffer, unsigned long* size, JpegError& error) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates and grows *buffer itself; EncodeJpegRgba frees it with free.
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(side);
  info.image_height = static_cast<JDIMENSION>(side);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE forces baseline-compatible quantization tables.
  jpeg_set_quality(&info, quality, TRUE);
  // Huffman tables fitted to this tile give smaller files for an extra pass over the data.
  info.optimize_coding = TRUE;
  // Colour at full resolution: tiles are small and often dithered, and halving their
  // colour cost the demo's worst tiles 2 dB for a fifth fewer bytes (measured at 90).
  info.comp_info[0].h_samp_factor = 1;
  info.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  // next_scanline advances by one per jpeg_write_scanlines call; each RGBA row is first packed
  // into three-byte pixels, dropping alpha.
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* in = rgba + static_cast<std::size_t>(info.next_scanline) * side * 4;
    for (int x = 0; x < side; ++x) {
      row[3 * x] = in[4 * x];
      row[3 * x + 1] = in[4 * x + 1];
      row[3 * x + 2] = in[4 * x + 2];
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// True only when every alpha is 255; the scan stops at the first pixel that is not.
bool AllOpaque(const std::uint8_t* rgba, int side) {
  const std::size_t count = static_cast<std::size_t>(side) * side;
  for (std::size_t i = 0; i < count; ++i) {
    if (rgba[4 * i + 3] != 255) return false;
  }
  return true;
}

}  // namespace

bool EncodePngRgba(const std::uint8_t* rgba, int side, std::vector<std::uint8_t>& out,
                   std::string& why) {
  out.clear();
  PngSink sink;
  sink.out = &out;
  // A side of zero or less never reaches libpng.
  if (side <= 0 || !WritePng(rgba, side, sink)) {
    why = side <= 0 ? "a tile needs at least one pixel" : sink.error;
    return false;
  }
  return true;
}

bool EncodeJpegRgba(const std::uint8_t* rgba, int side, int quality, std::vector<std::uint8_t>& out,
                    std::string& why) {
  out.clear();
  if (side <= 0) {
    why = "a tile needs at least one pixel";
    return false;
  }
  // One packed RGB row, allocated here because WriteJpeg's frame may be left by longjmp.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(side) * 3);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegError error;
  const bool written = WriteJpeg(rgba, side, quality, row.data(), &buffer, &size, error);
  // The bytes are copied out before the free, and the free runs on both paths since libjpeg may
  // have allocated the buffer before failing.
  if (written) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!written) why = error.text;
  return written;
}

bool EncodeTilePicture(const std::uint8_t* rgba, int side, int quality, EncodedPicture& out,
                       std::string& why) {
  // Reset first, so a failure leaves no bytes of an earlier picture; PNG is the default answer.
  out = EncodedPicture{"image/png", ".png", {}};
  if (!EncodePngRgba(rgba, side, out.bytes, why)) return false;
  // A tile with any alpha other than 255 stays PNG, since the JPEG drops alpha.
  if (!AllOpaque(rgba, side)) return true;
  std::vector<std::uint8_t> jpeg;
  if (!EncodeJpegRgba(rgba, side, quality, jpeg, why)) return false;
  // A tie keeps the PNG.
  if (jpeg.size() < out.bytes.size()) out = EncodedPicture{"image/jpeg", ".jpg", std::move(jpeg)};
  return true;
}

// Each three bytes make four six-bit digits; one or two trailing bytes are padded with '=' to a
// full group of four.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // (n + 2) / 3 * 4 is the exact length: 5 bytes give 7 / 3 = 2 groups, 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    text += kDigits[n >> 18];
    text += kDigits[(n >> 12) & 63];
    text += kDigits[(n >> 6) & 63];
    text += kDigits[n & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    // Two bytes left, 0x41 0x42: n = 0x414200 gives digits 16, 20, 8, so "QUI="; one byte, 0x41,
    // gives "QQ==".
    const std::uint32_t n = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
    text += kDigits[n >> 18];
    text += kDigits[(n >> 12) & 63];
    text += left == 2 ? kDigits[(n >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace panomix::cli
