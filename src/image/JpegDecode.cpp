// JPEG through libjpeg-turbo. Its errors and warnings both leave by longjmp: a warning means
// damaged data (a cut-short file is one), and a damaged image is refused, not shown partly
// grey. The frames between setjmp and the library hold nothing with a destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "image/ImageDecode.h"

namespace panomix {
namespace {

// Progressive files may hold any number of scans, and each scan costs a pass over the whole
// image however few bytes it holds: 999 scans in a 735 KB file took a minute. The usual
// progressive scripts use about 10 scans (libjpeg's own, jpegtran's), optimising encoders
// a few more, image programs 3 to 5, cameras 1; 64 is several times what any of them
// writes, and bounds the work to 64 passes.
constexpr int kMaxScans = 64;
constexpr std::size_t kInputBlock = 64 * 1024;

struct JpegState {
  jpeg_error_mgr errors;  // first, so that the library's pointer to it is one to the state
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  ImageInput* input = nullptr;
  // What a jump out of the library means; the library's own errors are damage, except
  // running out of memory.
  ImageLoadErrorKind kind = ImageLoadErrorKind::kCorrupt;
  char message[JMSG_LENGTH_MAX] = {};
  JOCTET block[kInputBlock];
};

JpegState& StateOf(j_common_ptr info) {
  return *reinterpret_cast<JpegState*>(info->err);
}

void LeaveWithMessage(j_common_ptr info) {
  JpegState& state = StateOf(info);
  if (info->err->msg_code == JERR_OUT_OF_MEMORY) state.kind = ImageLoadErrorKind::kOutOfMemory;
  if (state.message[0] == '\0') info->err->format_message(info, state.message);
  std::longjmp(state.jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level) {
  if (level < 0) LeaveWithMessage(info);  // level 0 and up are trace messages
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
  const std::size_t count = state.input->Read(state.block, sizeof state.block);
  if (count == 0) ERREXIT(info, JERR_INPUT_EOF);
  state.source.next_input_byte = state.block;
  state.source.bytes_in_buffer = count;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
  while (count > 0) {
    if (state.source.bytes_in_buffer == 0) FillInput(info);
    const std::size_t step =
        std::min<std::size_t>(static_cast<std::size_t>(count), state.source.bytes_in_buffer);
    state.source.next_input_byte += step;
    state.source.bytes_in_buffer -= step;
    count -= static_cast<long>(step);
  }
}

void CheckScanCount(j_common_ptr info) {
  auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  if (decoder->input_scan_number > kMaxScans) {
    JpegState& state = StateOf(info);
    std::snprintf(state.message, sizeof state.message,
                  "the file has more than %d progressive scans, the most Panomix decodes (no "
                  "camera or image program writes that many); save it again as a baseline or "
                  "ordinary progressive JPEG",
                  kMaxScans);
    state.kind = ImageLoadErrorKind::kUnsupported;
    std::longjmp(state.jump, 1);
  }
}

void InstallSource(JpegState& state, jpeg_decompress_struct& decoder) {
  state.source.init_source = InitSource;
  state.source.fill_input_buffer = FillInput;
  state.source.skip_input_data = SkipInput;
  state.source.resync_to_restart = jpeg_resync_to_restart;
  state.source.term_source = TermSource;
  state.source.bytes_in_buffer = 0;
  state.source.next_input_byte = nullptr;
  decoder.src = &state.source;
  state.progress.progress_monitor = CheckScanCount;
  decoder.progress = &state.progress;
}

// Adobe's CMYK files, the kind that image programs write, store every ink inverted, so a
// channel times the inverted black is the colour.
void CmykRowToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned black = cmyk[4 * i + 3];
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + c] = static_cast<std::uint8_t>((cmyk[4 * i + c] * black + 127) / 255);
  }
}

bool ReadJpeg(jpeg_decompress_struct& decoder, TgaImage& image, const ImageLoadLimits& limits,
              ImageLoadError& why) {
  jpeg_read_header(&decoder, TRUE);
  const bool cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
  decoder.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (!PrepareDecodedImage(image, decoder.image_width, decoder.image_height, false, limits, why)) {
    return false;
  }
  const std::size_t width = decoder.image_width;
  // A progressive file keeps every coefficient until its last scan: two bytes a sample.
  if (decoder.progressive_mode &&
      !CheckWorkBuffer(std::uint64_t{width} * decoder.image_height *
                           (3 + 2 * static_cast<std::uint64_t>(decoder.num_components)),
                       limits, why)) {
    return false;
  }
  if (cmyk && !EnsureRowScratch(image, width * 4, why)) return false;
  // The library's own buffers stay under the cap too.
  decoder.mem->max_memory_to_use = static_cast<long>(limits.maxDecodedBytes);
  jpeg_start_decompress(&decoder);
  if (decoder.output_width != width || decoder.output_height != decoder.image_height ||
      decoder.output_components != (cmyk ? 4 : 3)) {
    return Refuse(why, ImageLoadErrorKind::kUnsupported, "an unexpected JPEG pixel layout");
  }
  while (decoder.output_scanline < decoder.output_height) {
    std::uint8_t* plane = image.pixels + decoder.output_scanline * width * 3;
    JSAMPROW row = cmyk ? image.rowScratch : plane;
    jpeg_read_scanlines(&decoder, &row, 1);
    if (cmyk) CmykRowToRgb(image.rowScratch, plane, width);
  }
  jpeg_finish_decompress(&decoder);
  return true;
}

}  // namespace

bool SniffJpeg(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

bool DecodeJpeg(ImageInput& input, TgaImage& image, const ImageLoadLimits& limits,
                ImageLoadError& why) {
  auto* state = new (std::nothrow) JpegState;
  if (state == nullptr) return Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory");
  state->input = &input;
  jpeg_decompress_struct decoder{};
  decoder.err = jpeg_std_error(&state->errors);
  state->errors.error_exit = LeaveWithMessage;
  state->errors.emit_message = OnJpegMessage;
  volatile bool done = false;
  if (setjmp(state->jump) == 0) {
    jpeg_create_decompress(&decoder);
    InstallSource(*state, decoder);
    done = ReadJpeg(decoder, image, limits, why);
  }
  jpeg_destroy_decompress(&decoder);
  const std::string message = state->message;
  const ImageLoadErrorKind kind = state->kind;
  delete state;
  if (done) return true;
  return Refuse(why, kind,
                message.empty() ? "JPEG: the file could not be decoded" : "JPEG: " + message);
}

}  // namespace panomix
