/*
 * Loads a true-colour TGA (types 2 and 10) from a file, a stream or any TgaSource into a heap
 * record, whole or header only. Load drives each path: it reads and checks the header, then, for a
 * full load, skips the image ID and colour map, refuses data too short for the image, asks the
 * caller's check, sizes the planes, decodes raw or run-length pixels and turns bottom-first images
 * upright. Each failure is a TgaRefusal, which TgaRefusalText puts into words.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "foundation/FileOpen.h"
#include "image/Tga.h"
#include "image/TgaHeader.h"
#include "image/TgaMemory.h"
#include "image/TgaPixels.h"
#include "image/TgaSource.h"

namespace panomix {
namespace {

constexpr std::uint8_t kTopFirstBit = 0x20;
constexpr std::uint8_t kColorMapIncluded = 1;

// Every field is stored before any check, so a refused header still leaves its values in a reused
// record. Checks run type, depth, then size, and the first failure decides the refusal; a width of
// 40000 turns negative through the int16 cast and gives kImageTooLarge.
TgaRefusal ReadHeaderFields(TgaSource& source, TgaImage& image) {
  std::uint8_t bytes[kTgaHeaderBytes];
  if (!source.ReadExact(bytes, sizeof bytes)) return TgaRefusal::kTruncatedHeader;
  const TgaFileHeader header = ParseTgaHeader(bytes);
  image.idLength = header.idLength;
  image.colorMapType = header.colorMapType;
  image.imageType = header.imageType;
  image.colorMapFirst = header.mapFirst;
  image.colorMapLength = header.mapLength;
  image.colorMapEntryBits = header.mapEntryBits;
  image.xOrigin = header.xOrigin;
  image.yOrigin = header.yOrigin;
  image.width = static_cast<std::int16_t>(header.width);
  image.height = static_cast<std::int16_t>(header.height);
  image.bitsPerPixel = header.bitsPerPixel;
  image.descriptor = header.descriptor;

  if (image.imageType != 2 && image.imageType != 10) return TgaRefusal::kBadImageType;
  if (image.bitsPerPixel != 16 && image.bitsPerPixel != 24 && image.bitsPerPixel != 32) {
    return TgaRefusal::kBadDepth;
  }
  // 32768 and more read as negative sizes.
  if (image.width < 0 || image.height < 0) return TgaRefusal::kImageTooLarge;
  if (image.width == 0 || image.height == 0) return TgaRefusal::kEmptyImage;
  return TgaRefusal::kNone;
}

// The image ID and a colour-map block lie between the header and the pixels; a true-colour
// image does not use either.
TgaRefusal SkipIdAndColorMap(TgaSource& source, const TgaImage& image) {
  if (!source.Skip(image.idLength)) return TgaRefusal::kTruncatedImageId;
  if (image.colorMapType == kColorMapIncluded) {
    const std::size_t entryBytes = (image.colorMapEntryBits + 7u) / 8u;
    // Entry sizes round up to whole bytes: 256 entries of 15 bits take 2 bytes each, so 512 are
    // skipped. A colour-map type other than 1 skips nothing.
    if (!source.Skip(image.colorMapLength * entryBytes)) return TgaRefusal::kTruncatedColorMap;
  }
  return TgaRefusal::kNone;
}

TgaRefusal ReadPixelData(TgaSource& source, TgaImage& image, const TgaHeaderCheck* accept) {
  if (TgaRefusal refusal = SkipIdAndColorMap(source, image); refusal != TgaRefusal::kNone) {
    return refusal;
  }
  // Refuse before allocating when the data cannot hold the image.
  const std::optional<std::uint64_t> remaining = source.Remaining();
  // A source that does not know its size gives no value; the check is then skipped, and the same
  // absence tells the run-length reader it cannot step back.
  if (remaining && *remaining < TgaMinimumPixelDataBytes(image)) {
    return TgaRefusal::kTruncatedPixels;
  }
  // The caller's check sees the whole header after the size check and before any plane is
  // allocated; a null pointer or a check that tests false accepts the image.
  if (accept != nullptr && *accept && !(*accept)(image)) return TgaRefusal::kRefusedByCaller;
  if (TgaRefusal refusal = TgaPreparePlanes(image); refusal != TgaRefusal::kNone) {
    return refusal;
  }
  const TgaRefusal refusal = image.imageType == 10
                                 ? TgaReadRunLength(source, image, remaining.has_value())
                                 : TgaReadUncompressed(source, image);
  if (refusal != TgaRefusal::kNone) return refusal;
  // Bit 5 marks a top-first file; any other is turned, so a successful load leaves the planes top
  // row first.
  if (image.descriptor & kTopFirstBit) return TgaRefusal::kNone;
  return TgaTurnUpsideDown(image);
}

// Built in place in TgaAllocate memory, so TgaFree pairs the destructor with std::free; a failed
// allocation gives null.
TgaImage* NewRecord() {
  void* memory = TgaAllocate(sizeof(TgaImage));
  return memory ? new (memory) TgaImage{} : nullptr;
}

TgaImage* Load(TgaSource& source, TgaImage* reuse, bool withPixels, TgaRefusal& why,
               const TgaHeaderCheck* accept = nullptr) {
  // A reused record is never freed here, even on failure, and may then hold a partly read header;
  // only a record made by this call is released.
  TgaImage* image = reuse ? reuse : NewRecord();
  if (image == nullptr) {
    why = TgaRefusal::kOutOfMemory;
    return nullptr;
  }
  // Cleared first, so a reused record never keeps an earlier file's name.
  image->name[0] = '\0';
  why = ReadHeaderFields(source, *image);
  if (why == TgaRefusal::kNone && withPixels) why = ReadPixelData(source, *image, accept);
  if (why == TgaRefusal::kNone) return image;
  if (image != reuse) TgaFree(image);
  return nullptr;
}

TgaImage* LoadFile(const char* path, TgaImage* reuse, bool withPixels, TgaRefusal* why) {
  // kCannotOpen covers a null path and a failed open; kNotRegularFile replaces it when the path
  // names something else.
  TgaRefusal refusal = TgaRefusal::kCannotOpen;
  TgaImage* image = nullptr;
  int openError = 0;
  std::FILE* file = path ? OpenRegularFile(path, openError) : nullptr;
  if (openError == kNotRegularFile) refusal = TgaRefusal::kNotRegularFile;
  if (file != nullptr) {
    TgaFileSource source(file);
    image = Load(source, reuse, withPixels, refusal);
    std::fclose(file);
  }
  // Only full loads get a name; the path is cut to sizeof name - 1 bytes so the closing null
  // always fits.
  if (image && withPixels) {
    const std::size_t length = strnlen(path, sizeof image->name - 1);
    std::memcpy(image->name, path, length);
    image->name[length] = '\0';
  }
  if (why) *why = refusal;
  // The system's reason for kCannotOpen, for callers that name it.
  if (openError > 0) errno = openError;
  return image;
}

TgaImage* LoadStream(std::istream& stream, TgaImage* reuse, bool withPixels, TgaRefusal* why) {
  TgaStreamSource source(stream);
  // Load sets the refusal on every path, so this starting value is never reported.
  TgaRefusal refusal = TgaRefusal::kNone;
  TgaImage* image = Load(source, reuse, withPixels, refusal);
  if (why) *why = refusal;
  return image;
}

}  // namespace

TgaImage* TgaLoadFile(const char* path, TgaImage* reuse, TgaRefusal* why) {
  return LoadFile(path, reuse, true, why);
}

TgaImage* TgaLoadFromSource(TgaSource& source, TgaImage* reuse, TgaRefusal& why,
                            const TgaHeaderCheck& accept) {
  return Load(source, reuse, true, why, &accept);
}

// The caller's record is filled in place and never freed; only the header checks run, so no plane
// is allocated.
bool TgaReadHeaderFromSource(TgaSource& source, TgaImage& header, TgaRefusal& why) {
  return Load(source, &header, false, why) != nullptr;
}

TgaImage* TgaLoadStream(std::istream& stream, TgaImage* reuse, TgaRefusal* why) {
  return LoadStream(stream, reuse, true, why);
}

TgaImage* TgaReadHeaderFile(const char* path, TgaImage* reuse, TgaRefusal* why) {
  return LoadFile(path, reuse, false, why);
}

TgaImage* TgaReadHeader(std::istream& stream, TgaImage* reuse, TgaRefusal* why) {
  return LoadStream(stream, reuse, false, why);
}

// Planes and scratch go back through std::free whatever function allocated them; a null record is
// ignored.
void TgaFree(TgaImage* image) {
  if (image == nullptr) return;
  std::free(image->pixels);
  std::free(image->alpha);
  std::free(image->rowScratch);
  image->~TgaImage();
  std::free(image);
}

// A value outside the listed cases falls through to the text after the switch.
const char* TgaRefusalText(TgaRefusal refusal) {
  switch (refusal) {
    case TgaRefusal::kNone:
      return "no refusal";
    case TgaRefusal::kCannotOpen:
      return "cannot open the file";
    case TgaRefusal::kTruncatedHeader:
      return "the header is cut short";
    case TgaRefusal::kBadImageType:
      return "not an uncompressed or run-length encoded true-colour image";
    case TgaRefusal::kBadDepth:
      return "not 16, 24 or 32 bits per pixel";
    case TgaRefusal::kEmptyImage:
      return "the width or height is 0";
    case TgaRefusal::kImageTooLarge:
      return "the width or height is 32768 or more";
    case TgaRefusal::kTruncatedImageId:
      return "the image ID is cut short";
    case TgaRefusal::kTruncatedColorMap:
      return "the colour map is cut short";
    case TgaRefusal::kTruncatedPixels:
      return "the pixel data is cut short";
    case TgaRefusal::kPacketPastPlane:
      return "a run-length packet reaches past the last pixel";
    case TgaRefusal::kOutOfMemory:
      return "out of memory";
    case TgaRefusal::kPathTooLong:
      return "the path is longer than 127 characters";
    case TgaRefusal::kMissingPlane:
      return "the image has no pixel or alpha plane";
    case TgaRefusal::kBadPitch:
      return "the row pitch is negative";
    case TgaRefusal::kCannotCreate:
      return "cannot create the file";
    case TgaRefusal::kWriteFailed:
      return "the file could not be written completely";
    case TgaRefusal::kNotRegularFile:
      return "not a regular file (a folder, FIFO or device)";
    case TgaRefusal::kRefusedByCaller:
      return "the image's size was refused before decoding";
  }
  return "unknown refusal";
}

}  // namespace panomix
