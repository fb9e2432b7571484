/*
 * Writes little-endian fields to stdio streams, with every write going through WriteBytes. It also
 * builds a discarding stream on fopencookie: its write, seek and close callbacks share a heap
 * cookie that tracks a position and the furthest size reached, and the close callback deletes that
 * cookie.
 */
#include "foundation/FileWrite.h"

#include <sys/types.h>

#include <cstdint>
#include <new>

#include "foundation/Endian.h"

namespace panomix {

bool WriteBytes(std::FILE* file, const void* data, std::size_t size) {
  // An empty write succeeds without touching the stream, so data may be null when size is zero.
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool WriteLE16(std::FILE* file, std::uint16_t value) {
  std::uint8_t bytes[2];
  StoreLE16(bytes, value);
  return WriteBytes(file, bytes, sizeof bytes);
}

bool WriteLE32(std::FILE* file, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLE32(bytes, value);
  return WriteBytes(file, bytes, sizeof bytes);
}

bool WriteLEFloat(std::FILE* file, float value) {
  std::uint8_t bytes[4];
  StoreLEFloat(bytes, value);
  return WriteBytes(file, bytes, sizeof bytes);
}

bool WriteZeros(std::FILE* file, std::size_t count) {
  static const std::uint8_t kZeros[4096] = {};
  // Writes from one static zero block in chunks of at most 4096 bytes. For example, 10000 zeros go
  // out as 4096, 4096 and 1808.
  while (count > 0) {
    const std::size_t chunk = count < sizeof kZeros ? count : sizeof kZeros;
    if (!WriteBytes(file, kZeros, chunk)) return false;
    count -= chunk;
  }
  return true;
}

namespace {

struct DiscardedFile {
  off64_t position = 0;
  off64_t size = 0;
};

ssize_t DiscardWrite(void* cookie, const char* /*data*/, std::size_t size) {
  auto* file = static_cast<DiscardedFile*>(cookie);
  // Every byte is accepted. The position advances, and the size grows only when a write ends past
  // it, the way a file is extended after seeking beyond its end.
  file->position += static_cast<off64_t>(size);
  if (file->position > file->size) file->size = file->position;
  return static_cast<ssize_t>(size);
}

int DiscardSeek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<DiscardedFile*>(cookie);
  // SEEK_END, and any other whence value, counts from the size. A negative target is refused and
  // leaves the position unchanged.
  const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : file->size;
  if (base + *offset < 0) return -1;
  file->position = base + *offset;
  *offset = file->position;
  return 0;
}

int DiscardClose(void* cookie) {
  delete static_cast<DiscardedFile*>(cookie);
  return 0;
}

}  // namespace

std::FILE* OpenDiscardingStream() {
  // The nothrow form makes a failed allocation return null instead of throwing.
  auto* cookie = new (std::nothrow) DiscardedFile;
  if (cookie == nullptr) return nullptr;
  const cookie_io_functions_t functions{nullptr, DiscardWrite, DiscardSeek, DiscardClose};
  std::FILE* stream = ::fopencookie(cookie, "w", functions);
  if (stream == nullptr) {
    // On failure fopencookie does not own the cookie, so it is freed here. After success only
    // DiscardClose frees it.
    delete cookie;
    return nullptr;
  }
  // Unbuffered: every write is only a sum, and copying it into a buffer first would be
  // the one real cost of a table of gigabytes.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

}  // namespace panomix
