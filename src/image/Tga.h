#pragma once

#include <cstdint>
#include <istream>

// Reading and writing true-colour TGA files (image types 2 and 10; 16, 24 and 32 bits).
//
// A loaded record keeps its pixel plane top row first: 24-bit and 32-bit images as red,
// green, blue bytes with a separate alpha plane for 32 bits, 16-bit images as the file's
// little-endian 555 words. A record handed back as `reuse` is refilled in place, keeping
// buffers that are large enough, so that a run of loads of like size allocates once.
//
// The record and its buffers come from std::malloc and go back with std::free (TgaFree).
// Code that replaces `pixels` frees the old plane with std::free, allocates the new one
// with std::malloc and keeps `pixelCapacity` equal to its size.
namespace panomix {

struct TgaImage {
  // Header fields, in file order.
  std::uint8_t idLength = 0;
  std::uint8_t colorMapType = 0;
  std::uint8_t imageType = 0;
  std::uint16_t colorMapFirst = 0;
  std::uint16_t colorMapLength = 0;
  std::uint8_t colorMapEntryBits = 0;
  std::uint16_t xOrigin = 0;
  std::uint16_t yOrigin = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint8_t bitsPerPixel = 0;
  // Bit 5 (0x20) is set after every complete load: the plane is always top row first.
  std::uint8_t descriptor = 0;

  // width * height pixels: 3 bytes (red, green, blue) for 24 and 32 bits, 2 bytes (a
  // little-endian 555 word, bit 15 as stored) for 16 bits. Rows are packed, top first.
  std::uint8_t* pixels = nullptr;
  // width * height bytes for 32-bit images, rows as in `pixels`; null after a 16-bit load.
  std::uint8_t* alpha = nullptr;
  std::uint32_t pixelCapacity = 0;  // bytes of `pixels`, 0 when there is none
  char name[128] = {};              // the path loaded from (at most 127 characters), or empty
  // Scratch kept for later loads: at least one row of the plane, to turn it upside down;
  // run-length and 32-bit loads also pass the file data through it in blocks (up to
  // 256 KiB), so that a record handed back reads without allocating.
  std::uint8_t* rowScratch = nullptr;
  std::uint32_t rowScratchCapacity = 0;
  std::uint32_t alphaCapacity = 0;  // bytes of `alpha`, 0 when there is none
};

// Why a call returned null or 0. Every refusal sets exactly one of these.
enum class TgaRefusal {
  kNone,
  kCannotOpen,         // the path could not be opened for reading (errno says why)
  kTruncatedHeader,    // fewer than the 18 header bytes
  kBadImageType,       // not 2 (true colour) or 10 (run-length encoded true colour)
  kBadDepth,           // not 16, 24 or 32 bits per pixel
  kEmptyImage,         // width or height is 0
  kImageTooLarge,      // width or height is 32768 or more
  kTruncatedImageId,   // the data ends inside the image ID
  kTruncatedColorMap,  // the data ends inside the colour-map block
  kTruncatedPixels,    // the data ends inside the pixel data
  kPacketPastPlane,    // a run-length packet reaches past the last pixel
  kOutOfMemory,        // a buffer could not be allocated
  kPathTooLong,        // a path to write does not fit in `name`
  kMissingPlane,       // a record to write has no pixel plane (or no alpha plane at 32 bits)
  kBadPitch,           // a negative row pitch
  kCannotCreate,       // the path could not be opened for writing
  kWriteFailed,        // the file took fewer bytes than written
  kNotRegularFile,     // the path names a folder, FIFO or device, not a regular file
  kRefusedByCaller,    // the header check handed to TgaLoadFromSource said no
};

// A short English description, for messages and test output.
const char* TgaRefusalText(TgaRefusal refusal);

// Loads a whole image. On success the result is `reuse` when one was handed in, else a new
// record. On failure the result is null and `*why` (when given) says why; a record handed
// in stays the caller's with its buffers, its header fields and pixels undefined, except
// when the path cannot be opened, which leaves it untouched.
TgaImage* TgaLoadFile(const char* path, TgaImage* reuse, TgaRefusal* why = nullptr);

// As TgaLoadFile, from the stream's current position; `name` becomes empty. On success the
// stream stands just after the pixel data (nothing beyond it is consumed); on failure its
// position is undefined. The stream is never closed. When the stream can tell its size, a
// header that asks for more pixel data than the stream holds is refused before allocating.
TgaImage* TgaLoadStream(std::istream& stream, TgaImage* reuse, TgaRefusal* why = nullptr);

// Read and check the 18-byte header only; no pixel, alpha or scratch buffer is allocated
// and those of a record handed in are kept. TgaReadHeader leaves the stream just after the
// header bytes.
TgaImage* TgaReadHeaderFile(const char* path, TgaImage* reuse, TgaRefusal* why = nullptr);
TgaImage* TgaReadHeader(std::istream& stream, TgaImage* reuse, TgaRefusal* why = nullptr);

// Releases the record and its buffers; null is allowed.
void TgaFree(TgaImage* image);

// Writes the record as an uncompressed top-down TGA file to the path in `name` and sets
// `descriptor` to 0x20. `pitch` is the byte distance between rows of `pixels` (0: packed),
// used rounded down to whole pixels; 32-bit alpha is always packed. For 16 bits a
// `greenMask` of 0x3E0 writes the words unchanged; any other value takes them as 565 and
// writes them as 555. Returns 1 when the whole file was written, else 0 (a partly written
// file stays on disk).
int TgaWriteImage(TgaImage* image, int pitch, std::uint32_t greenMask, TgaRefusal* why = nullptr);

// Wrap a bare red-green-blue plane, or a plane of 16-bit 555 or 565 words, in a record and
// write it. A path longer than 127 characters, or a width or height outside 1 to 32767,
// is refused (0) without creating a file.
int TgaWrite24(const std::uint8_t* pixels, int width, int height, int pitch, const char* path,
               TgaRefusal* why = nullptr);
int TgaWrite16(const void* pixels, int width, int height, int pitch, std::uint32_t greenMask,
               const char* path, TgaRefusal* why = nullptr);

// Writes a packed red-green-blue plane as TgaWrite24 does, to an open stream: the caller
// chooses where the file goes (a temporary file put in place when whole, say), and no
// path length applies. 1 when every byte reached the stream, else 0.
int TgaWrite24ToStream(const std::uint8_t* pixels, int width, int height, std::FILE* file,
                       TgaRefusal* why = nullptr);

}  // namespace panomix
