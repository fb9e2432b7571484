/*
 * Loads an image from a path or from memory into a TgaImage record, choosing the reader from the
 * first kSniffBytes of content. A path is opened once as a regular file and its head read;
 * true-colour TGA headers go to the TGA reader through a TgaSource, and every other format goes to
 * its row of the decoder table through an ImageInput rewound to the start. Every step reports
 * failure through Refuse, which keeps only the first kind and reason, so a later fallback message
 * never hides the real cause. Probes run a decode with headerOnly set and treat its kHeaderOnly
 * refusal as success. The OrTga entry points also send unrecognised content to the TGA reader and
 * word open failures as that reader does.
 */
#include "image/ImageLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "image/ImageDecode.h"
#include "image/TgaMemory.h"
#include "image/TgaPixels.h"

namespace panomix {
namespace {

// Equal to kSniffBytes, so the head read from a file holds every byte any sniff function may look
// at.
constexpr std::size_t kDetectBytes = kSniffBytes;
constexpr const char* kFormatsRead =
    "Panomix reads PNG, JPEG, TIFF and TGA files, recognised by their content; "
    "save the image as one of these";

// Every TGA refusal not listed here is reported as kCorrupt.
ImageLoadErrorKind KindOfTgaRefusal(TgaRefusal refusal) {
  switch (refusal) {
    case TgaRefusal::kCannotOpen:
      return ImageLoadErrorKind::kCannotOpen;
    case TgaRefusal::kOutOfMemory:
      return ImageLoadErrorKind::kOutOfMemory;
    case TgaRefusal::kImageTooLarge:
      return ImageLoadErrorKind::kTooLarge;
    case TgaRefusal::kBadDepth:
      return ImageLoadErrorKind::kUnsupported;
    default:
      return ImageLoadErrorKind::kCorrupt;
  }
}

// tgaRefusal is written only while no kind is recorded, so it always matches the kind Refuse
// keeps; after an earlier refusal both stay as they were.
void SetTgaRefusal(ImageLoadError& why, TgaRefusal refusal) {
  if (why.kind == ImageLoadErrorKind::kNone) why.tgaRefusal = refusal;
  Refuse(why, KindOfTgaRefusal(refusal), TgaRefusalText(refusal));
}

// Allocated with TgaAllocate and value-initialised in place, so a failed decode can hand it to
// TgaFree; returns null when allocation fails.
TgaImage* NewRecord() {
  void* memory = TgaAllocate(sizeof(TgaImage));
  return memory ? new (memory) TgaImage{} : nullptr;
}

// Linear search in table order. kUnknown has no row, so it yields null.
const ImageDecoderRow* DecoderFor(ImageFormat format) {
  for (const ImageDecoderRow& row : ImageDecoders()) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

bool DecodeByFormat(ImageFormat format, ImageInput& input, TgaImage& image,
                    const ImageLoadLimits& limits, ImageLoadError& why) {
  const ImageDecoderRow* row = DecoderFor(format);
  if (row == nullptr) return Refuse(why, ImageLoadErrorKind::kUnknownFormat, kFormatsRead);
  return row->decode(input, image, limits, why);
}

// Decodes with one of the new decoders into `reuse` or a new record.
TgaImage* DecodeInto(ImageFormat format, ImageInput& input, TgaImage* reuse,
                     const ImageLoadLimits& limits, ImageLoadError& why) {
  // Refused before allocating, so unrecognised content costs no record.
  if (format == ImageFormat::kUnknown) {
    Refuse(why, ImageLoadErrorKind::kUnknownFormat, kFormatsRead);
    return nullptr;
  }
  TgaImage* image = reuse ? reuse : NewRecord();
  if (image == nullptr) {
    Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory");
    return nullptr;
  }
  // A reused record must not keep the previous path; LoadPath writes the new name only after a
  // successful load.
  image->name[0] = '\0';
  // The rewind is needed because OpenImageFile already read the head from the same FILE.
  if (input.Seek(0) && DecodeByFormat(format, input, *image, limits, why)) return image;
  // A decoder that fails without calling Refuse still leaves the caller a kind and a reason.
  if (why.kind == ImageLoadErrorKind::kNone) {
    Refuse(why, ImageLoadErrorKind::kCorrupt, "the file could not be read");
  }
  // Only a record allocated here is freed; the caller's reuse record stays the caller's.
  if (image != reuse) TgaFree(image);
  return nullptr;
}

void SetName(TgaImage& image, const char* path) {
  // The copy is bounded to one byte less than the array, so a longer path is cut and the
  // terminator always fits; an N-byte name keeps the first N-1 characters.
  const std::size_t length = strnlen(path, sizeof image.name - 1);
  std::memcpy(image.name, path, length);
  image.name[length] = '\0';
}

// Opens without waiting for a FIFO's writer, then lets only regular files through; on
// failure `systemError` is the errno, or 0 for a file that is not regular.
std::FILE* OpenRegularFile(const char* path, std::uint64_t& size, int& systemError,
                           ImageLoadError& why) {
  // O_NONBLOCK lets a FIFO with no writer open at once instead of blocking; the fstat below then
  // refuses it. errno is read here, but it counts only when fd is negative.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  systemError = errno;
  if (fd < 0) {
    Refuse(why, ImageLoadErrorKind::kCannotOpen, std::strerror(systemError));
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    systemError = errno;
    Refuse(why, ImageLoadErrorKind::kCannotOpen, std::strerror(systemError));
    ::close(fd);
    return nullptr;
  }
  // Directories, FIFOs, devices and sockets all stop here. systemError 0 is what tells
  // RefuseAsTgaReaderWould to report kNotRegularFile.
  if (!S_ISREG(status.st_mode)) {
    systemError = 0;
    Refuse(why, ImageLoadErrorKind::kNotRegularFile,
           S_ISDIR(status.st_mode)    ? "it is a directory"
           : S_ISFIFO(status.st_mode) ? "it is a FIFO (named pipe)"
                                      : "it is not a regular file");
    ::close(fd);
    return nullptr;
  }
  // On success the FILE owns the descriptor and fclose releases it; on failure the descriptor is
  // closed by hand.
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    systemError = errno;
    Refuse(why, ImageLoadErrorKind::kCannotOpen, std::strerror(systemError));
    ::close(fd);
    return nullptr;
  }
  // The size is taken at open time, and FileImageInput::Seek refuses any offset past it.
  size = static_cast<std::uint64_t>(status.st_size);
  return file;
}

// What the true-colour TGA reader has always said of a file it could not open, for the
// callers that report its words: its refusal, and the errno behind it.
void RefuseAsTgaReaderWould(int systemError, ImageLoadError& why) {
  // The errno is recorded even when an earlier refusal keeps why's kind and reason.
  why.systemError = systemError;
  SetTgaRefusal(why, systemError == 0 ? TgaRefusal::kNotRegularFile : TgaRefusal::kCannotOpen);
}

// The row's own probe, into `info` with the row's format.
bool ProbeDecoded(ImageFormat format, ImageInput& input, const ImageLoadLimits& limits,
                  ImageInfo& info, ImageLoadError& why) {
  const ImageDecoderRow* row = DecoderFor(format);
  if (row == nullptr) return Refuse(why, ImageLoadErrorKind::kUnknownFormat, kFormatsRead);
  // The rewind undoes the head read, exactly as in DecodeInto.
  if (!input.Seek(0) || !row->probe(input, limits, info, why)) return false;
  // ProbeByDecoding leaves the format as kUnknown; the row's format is put in its place here.
  info.format = format;
  return true;
}

// The cap and the caller's shape check, from a true-colour header: its plane takes 2 bytes
// a pixel at 16 bits, 3 at 24, and 3 and an alpha byte at 32.
bool AcceptTrueColorHeader(const TgaImage& header, const ImageLoadLimits& limits,
                           ImageLoadError& why) {
  // Bytes per pixel are the plane bytes plus one when there is alpha: a 1000x500 image at 32 bits
  // costs 500000 × (3 + 1) = 2,000,000 bytes. The product is taken in 64 bits.
  const TgaDepthLayout layout = TgaLayoutFor(header.bitsPerPixel);
  const std::uint64_t pixels = std::uint64_t(header.width) * std::uint64_t(header.height);
  const std::uint64_t bytes = pixels * (layout.planeBytes + (layout.hasAlpha ? 1 : 0));
  // The cap is checked first, so an oversized image fails as kTooLarge before the caller's
  // shapeCheck is ever asked.
  return CheckWorkBuffer(bytes, limits, why) &&
         CheckShape(header.width, header.height, header.bitsPerPixel, limits, why);
}

// The TGA reader over an open source, under the cap and the caller's shape check.
TgaImage* LoadTrueColorTgaFrom(TgaSource& source, TgaImage* reuse, const ImageLoadLimits& limits,
                               ImageLoadError& why) {
  TgaRefusal refusal = TgaRefusal::kNone;
  // Runs on the header before any pixels are read, and returns false only after Refuse has filled
  // why with the loader's own reason.
  const TgaHeaderCheck accept = [&limits, &why](const TgaImage& header) {
    return AcceptTrueColorHeader(header, limits, why);
  };
  TgaImage* image = TgaLoadFromSource(source, reuse, refusal, accept);
  // A caller refusal is skipped here because the callback has already recorded its reason.
  if (image == nullptr && refusal != TgaRefusal::kRefusedByCaller) SetTgaRefusal(why, refusal);
  return image;
}

TgaImage* LoadTrueColorTgaBytes(std::span<const std::uint8_t> bytes, TgaImage* reuse,
                                const ImageLoadLimits& limits, ImageLoadError& why) {
  // Makes a second full copy of the input for the stream for as long as the load runs.
  std::istringstream stream(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  TgaStreamSource source(stream);
  return LoadTrueColorTgaFrom(source, reuse, limits, why);
}

}  // namespace

std::size_t FileImageInput::Read(void* out, std::size_t size) {
  return std::fread(out, 1, size, file_);
}

// Seeking beyond the size seen at open is refused, even though fseeko would allow it, so a decoder
// cannot seek past the end.
bool FileImageInput::Seek(std::uint64_t offset) {
  return offset <= size_ && ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// A failing ftello is reported as the end of the file.
std::uint64_t FileImageInput::Tell() {
  const off_t position = ::ftello(file_);
  return position < 0 ? size_ : static_cast<std::uint64_t>(position);
}

std::size_t MemoryImageInput::Read(void* out, std::size_t size) {
  // Seek and Read keep position_ at or below the size, so this never wraps. For 10 bytes at
  // position 8, a read of 5 copies 2, and the next read copies 0.
  const std::uint64_t left = bytes_.size() - position_;
  const std::size_t count = size < left ? size : static_cast<std::size_t>(left);
  if (count > 0) std::memcpy(out, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

bool MemoryImageInput::Seek(std::uint64_t offset) {
  if (offset > bytes_.size()) return false;
  position_ = offset;
  return true;
}

// The first refusal wins. It always returns false, so a caller can write return Refuse(...).
bool Refuse(ImageLoadError& why, ImageLoadErrorKind kind, std::string reason) {
  if (why.kind == ImageLoadErrorKind::kNone) {
    why.kind = kind;
    why.reason = std::move(reason);
  }
  return false;
}

bool ProbeByDecoding(DecodeFunction decode, ImageInput& input, const ImageLoadLimits& limits,
                     ImageInfo& info, ImageLoadError& why) {
  // The caller's limits stay untouched; the copy makes the decode stop inside PrepareDecodedImage.
  ImageLoadLimits headerOnly = limits;
  headerOnly.headerOnly = true;
  // The decoder may have allocated buffers before it reached the header stop, and they are freed
  // here.
  TgaImage header;
  const bool decoded = decode(input, header, headerOnly, why);
  std::free(header.pixels);
  std::free(header.alpha);
  std::free(header.rowScratch);
  // For a probe, the kHeaderOnly refusal is the success. why is cleared so the caller sees no
  // error.
  if (!decoded && why.kind == ImageLoadErrorKind::kHeaderOnly) {
    why = {};
    info = {ImageFormat::kUnknown, header.width, header.height, header.bitsPerPixel};
    return true;
  }
  // Any other outcome fails. That includes a decode that returns true without reaching the header
  // stop, which is reported as corrupt when no reason was given.
  if (why.kind == ImageLoadErrorKind::kNone) {
    Refuse(why, ImageLoadErrorKind::kCorrupt, "the file could not be read");
  }
  return false;
}

bool CheckWorkBuffer(std::uint64_t bytes, const ImageLoadLimits& limits, ImageLoadError& why) {
  if (bytes <= limits.maxDecodedBytes) return true;
  return Refuse(why, ImageLoadErrorKind::kTooLarge,
                "decoding needs " + std::to_string(bytes) + " bytes, more than the " +
                    std::to_string(limits.maxDecodedBytes) + " Panomix allows for one image");
}

bool CheckImageSize(std::uint64_t width, std::uint64_t height, bool alpha,
                    const ImageLoadLimits& limits, ImageLoadError& why) {
  // The size text is built once and used by every message below.
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) {
    return Refuse(why, ImageLoadErrorKind::kCorrupt, "the image is empty (" + size + ")");
  }
  // The two side limits are checked in this order, so the message names whichever limit is passed
  // first.
  if (width > kMaxImageDimension || height > kMaxImageDimension) {
    return Refuse(why, ImageLoadErrorKind::kTooLarge,
                  "the image is " + size + " pixels; sides above 65535 are refused");
  }
  if (width > kMaxRecordDimension || height > kMaxRecordDimension) {
    return Refuse(why, ImageLoadErrorKind::kTooLarge,
                  "the image is " + size + " pixels; Panomix holds images up to 32767 a side");
  }
  // Three bytes per pixel, or four with alpha: 4000x3000 without alpha comes to 36,000,000 bytes
  // against the cap.
  return CheckWorkBuffer(width * height * (alpha ? 4 : 3), limits, why);
}

bool CheckShape(std::uint64_t width, std::uint64_t height, int bitsPerPixel,
                const ImageLoadLimits& limits, ImageLoadError& why) {
  // With no shapeCheck, every shape is accepted.
  if (!limits.shapeCheck) return true;
  std::string reason = limits.shapeCheck(
      {ImageFormat::kUnknown, static_cast<int>(width), static_cast<int>(height), bitsPerPixel});
  // An empty reason accepts the shape; any text refuses it with that text as the reason.
  if (reason.empty()) return true;
  return Refuse(why, ImageLoadErrorKind::kShapeRefused, std::move(reason));
}

bool PrepareDecodedImage(TgaImage& image, std::uint64_t width, std::uint64_t height, bool alpha,
                         const ImageLoadLimits& limits, ImageLoadError& why) {
  // Both checks run before the record is touched, so a refused image leaves a reused record as it
  // was.
  if (!CheckImageSize(width, height, alpha, limits, why) ||
      !CheckShape(width, height, alpha ? 32 : 24, limits, why)) {
    return false;
  }
  // Sets only the fields ProbeByDecoding reads, then refuses with kHeaderOnly and an empty reason
  // to stop the decoder there.
  if (limits.headerOnly) {
    image.imageType = 2;
    image.width = static_cast<std::int16_t>(width);
    image.height = static_cast<std::int16_t>(height);
    image.bitsPerPixel = alpha ? 32 : 24;
    return Refuse(why, ImageLoadErrorKind::kHeaderOnly, "");
  }
  // Only the buffers carry over from an earlier load.
  TgaImage fresh;
  fresh.imageType = 2;
  fresh.width = static_cast<std::int16_t>(width);
  fresh.height = static_cast<std::int16_t>(height);
  fresh.bitsPerPixel = alpha ? 32 : 24;
  fresh.descriptor = alpha ? 0x28 : 0x20;
  fresh.pixels = image.pixels;
  fresh.pixelCapacity = image.pixelCapacity;
  fresh.alpha = image.alpha;
  fresh.alphaCapacity = image.alphaCapacity;
  fresh.rowScratch = image.rowScratch;
  fresh.rowScratchCapacity = image.rowScratchCapacity;
  // Every header field not set above returns to its default.
  image = fresh;
  // A forged header must not cost the memory it names: the plane's pages are the system's
  // until the rows that fill them arrive.
  const TgaRefusal refusal = TgaPreparePlanes(image, PlanePages::kOnFirstWrite);
  if (refusal == TgaRefusal::kNone) return true;
  // The decoder's own refusal, never the TGA reader's: a JPEG out of memory is no TGA.
  return Refuse(why, ImageLoadErrorKind::kOutOfMemory,
                "out of memory for the planes of a " + std::to_string(width) + "x" +
                    std::to_string(height) + " image (" +
                    std::to_string(width * height * (alpha ? 4 : 3)) + " bytes)");
}

bool EnsureRowScratch(TgaImage& image, std::size_t bytes, ImageLoadError& why) {
  // A buffer that is already large enough is kept; otherwise its old contents are discarded.
  if (image.rowScratch != nullptr && image.rowScratchCapacity >= bytes) return true;
  std::free(image.rowScratch);
  // The capacity is zeroed before allocating, so a failure leaves a null buffer with zero capacity
  // rather than a stale size.
  image.rowScratchCapacity = 0;
  image.rowScratch = static_cast<std::uint8_t*>(TgaAllocate(bytes));
  if (image.rowScratch == nullptr) {
    return Refuse(why, ImageLoadErrorKind::kOutOfMemory, "out of memory for one row");
  }
  image.rowScratchCapacity = static_cast<std::uint32_t>(bytes);
  return true;
}

// The first row whose sniff matches wins, which is why TGA, with no signature, comes last in the
// table.
ImageFormat DetectImageFormat(std::span<const std::uint8_t> head) {
  for (const ImageDecoderRow& row : ImageDecoders()) {
    if (row.sniff(head)) return row.format;
  }
  return ImageFormat::kUnknown;
}

const char* ImageFormatName(ImageFormat format) {
  const ImageDecoderRow* row = DecoderFor(format);
  return row != nullptr ? row->name : "unknown";
}

namespace {

// One file, opened once for its whole load: its first bytes tell the decoder, which then
// reads on from the same descriptor.
class OpenImageFile {
 public:
  OpenImageFile(const char* path, ImageLoadError& why) {
    file_ = OpenRegularFile(path, size_, systemError_, why);
    if (file_ == nullptr) return;
    FileImageInput input(file_, size_);
    // A file shorter than the head gets a shorter span, never bytes that were not read.
    head_ = {headBytes_, input.Read(headBytes_, sizeof headBytes_)};
  }
  ~OpenImageFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // A copy would close the FILE twice, and its head_ would point into the other object's bytes.
  OpenImageFile(const OpenImageFile&) = delete;
  OpenImageFile& operator=(const OpenImageFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  std::FILE* File() const { return file_; }
  // Each call returns a new input over the same FILE at its current position, which is after the
  // head; the readers rewind before use.
  FileImageInput Input() const { return FileImageInput(file_, size_); }
  std::span<const std::uint8_t> Head() const { return head_; }
  int SystemError() const { return systemError_; }

 private:
  std::FILE* file_ = nullptr;
  int systemError_ = 0;
  std::uint64_t size_ = 0;
  std::uint8_t headBytes_[kDetectBytes] = {};
  std::span<const std::uint8_t> head_;
};

// Whether the true-colour TGA reader takes the file: every true-colour header, and for
// the callers that only ever read TGA, whatever no other decoder knows.
bool GoesToTgaReader(std::span<const std::uint8_t> head, bool orTga) {
  // With orTga, content no sniff recognises also goes to this reader, and its refusal explains the
  // failure.
  if (IsTrueColorTga(head)) return true;
  return orTga && DetectImageFormat(head) == ImageFormat::kUnknown;
}

TgaImage* LoadTrueColorTga(std::FILE* file, TgaImage* reuse, const ImageLoadLimits& limits,
                           ImageLoadError& why) {
  if (::fseeko(file, 0, SEEK_SET) != 0) {
    Refuse(why, ImageLoadErrorKind::kCannotOpen, std::strerror(errno));
    return nullptr;
  }
  TgaFileSource source(file);
  return LoadTrueColorTgaFrom(source, reuse, limits, why);
}

// Reads only the header. Unlike the decoder probes, it applies neither the cap nor the shapeCheck.
bool ProbeTrueColorTga(std::FILE* file, ImageInfo& info, ImageLoadError& why) {
  TgaImage header;
  TgaRefusal refusal = TgaRefusal::kNone;
  TgaFileSource source(file);
  if (::fseeko(file, 0, SEEK_SET) != 0) {
    return Refuse(why, ImageLoadErrorKind::kCannotOpen, std::strerror(errno));
  }
  if (!TgaReadHeaderFromSource(source, header, refusal)) {
    SetTgaRefusal(why, refusal);
    return false;
  }
  info = {ImageFormat::kTga, header.width, header.height, header.bitsPerPixel};
  return true;
}

// The one load behind the entry points. A path the TGA-only callers name that cannot be
// opened goes to the TGA reader itself, whose refusals (and errno) they report.
TgaImage* LoadPath(const char* path, TgaImage* reuse, ImageLoadError* why,
                   const ImageLoadLimits& limits, bool orTga) {
  ImageLoadError local;
  // When the caller passes no why, a local record collects the refusal.
  ImageLoadError& error = why ? *why : local;
  // Cleared first, because Refuse keeps the first kind and a stale one would block every new
  // reason.
  error = {};
  if (path == nullptr) {
    Refuse(error, ImageLoadErrorKind::kCannotOpen, "no path");
    return nullptr;
  }
  // Kept apart so the OrTga callers can report the TGA reader's wording instead of this one.
  ImageLoadError openError;
  OpenImageFile opened(path, openError);
  if (!opened.IsOpen()) {
    if (orTga) {
      RefuseAsTgaReaderWould(opened.SystemError(), error);
    } else {
      error = openError;
    }
    return nullptr;
  }
  TgaImage* image = nullptr;
  if (GoesToTgaReader(opened.Head(), orTga)) {
    image = LoadTrueColorTga(opened.File(), reuse, limits, error);
  } else {
    FileImageInput input = opened.Input();
    image = DecodeInto(DetectImageFormat(opened.Head()), input, reuse, limits, error);
  }
  // The name is written only after a successful load.
  if (image) SetName(*image, path);
  return image;
}

bool ProbePath(const char* path, ImageInfo* info, ImageLoadError* why,
               const ImageLoadLimits& limits, bool orTga) {
  ImageLoadError local;
  ImageLoadError& error = why ? *why : local;
  error = {};
  if (path == nullptr) return Refuse(error, ImageLoadErrorKind::kCannotOpen, "no path");
  ImageInfo found;
  ImageLoadError openError;
  OpenImageFile opened(path, openError);
  // Stays false on the OrTga branch where the file cannot be opened.
  bool probed = false;
  if (!opened.IsOpen()) {
    if (!orTga) {
      error = openError;
      return false;
    }
    RefuseAsTgaReaderWould(opened.SystemError(), error);
  } else if (GoesToTgaReader(opened.Head(), orTga)) {
    probed = ProbeTrueColorTga(opened.File(), found, error);
  } else {
    FileImageInput input = opened.Input();
    probed = ProbeDecoded(DetectImageFormat(opened.Head()), input, limits, found, error);
  }
  // info is written only on success.
  if (probed && info != nullptr) *info = found;
  return probed;
}

}  // namespace

TgaImage* LoadImageFile(const char* path, TgaImage* reuse, ImageLoadError* why,
                        const ImageLoadLimits& limits) {
  return LoadPath(path, reuse, why, limits, false);
}

TgaImage* LoadImageBytes(std::span<const std::uint8_t> bytes, TgaImage* reuse, ImageLoadError* why,
                         const ImageLoadLimits& limits) {
  ImageLoadError local;
  ImageLoadError& error = why ? *why : local;
  error = {};
  // Only the first kSniffBytes are sniffed. A TGA that is not true-colour, and content no sniff
  // recognises, go to DecodeInto, which refuses kUnknown; there is no fallback to the TGA reader
  // here.
  const ImageFormat format = DetectImageFormat(bytes.first(std::min(bytes.size(), kDetectBytes)));
  if (format == ImageFormat::kTga && IsTrueColorTga(bytes)) {
    return LoadTrueColorTgaBytes(bytes, reuse, limits, error);
  }
  MemoryImageInput input(bytes);
  return DecodeInto(format, input, reuse, limits, error);
}

bool ProbeImageFile(const char* path, ImageInfo* info, ImageLoadError* why,
                    const ImageLoadLimits& limits) {
  return ProbePath(path, info, why, limits, false);
}

TgaImage* LoadImageOrTgaFile(const char* path, TgaImage* reuse, ImageLoadError* why,
                             const ImageLoadLimits& limits) {
  return LoadPath(path, reuse, why, limits, true);
}

bool ProbeImageOrTgaFile(const char* path, ImageInfo* info, ImageLoadError* why,
                         const ImageLoadLimits& limits) {
  return ProbePath(path, info, why, limits, true);
}

std::string ImageLoadMessage(const char* path, const ImageLoadError& why) {
  const std::string file = path ? path : "(no path)";
  switch (why.kind) {
    case ImageLoadErrorKind::kNone:
    // A probe's kHeaderOnly counts as a successful read.
    case ImageLoadErrorKind::kHeaderOnly:
      return file + ": read";
    case ImageLoadErrorKind::kCannotOpen:
      return "cannot open image file " + file + ": " + why.reason + "; check the path";
    case ImageLoadErrorKind::kNotRegularFile:
      return "cannot read image file " + file + ": " + why.reason + "; name an image file";
    case ImageLoadErrorKind::kUnknownFormat:
      return file + " is not an image file Panomix can read: " + why.reason;
    case ImageLoadErrorKind::kTooLarge:
      return "image file " + file + " is too large: " + why.reason + "; scale it down";
    case ImageLoadErrorKind::kUnsupported:
      return "cannot read image file " + file + ": " + why.reason +
             "; save it as 8-bit RGB PNG, JPEG, TIFF or TGA";
    case ImageLoadErrorKind::kCorrupt:
      return "cannot read image file " + file + ": " + why.reason +
             "; the file is damaged or cut short, write it again";
    case ImageLoadErrorKind::kOutOfMemory:
      return "cannot read image file " + file + ": " + why.reason + "; free some memory";
    case ImageLoadErrorKind::kShapeRefused:
      return "cannot use image file " + file + ": " + why.reason;
  }
  // Reached only for a kind value that no case above names.
  return file + ": " + why.reason;
}

}  // namespace panomix
