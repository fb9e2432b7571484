/*
 * Implements the two byte sources the TGA reader draws on, one over a C FILE and one over a
 * std::istream, and the Skip they share. Each reports failure as a short count, nullopt or false
 * rather than by exception. Remaining finds the bytes left by seeking to the end and back to where
 * it was. Unread steps back by a relative seek after clearing the end-of-data state that a short
 * read leaves.
 */
#include "image/TgaSource.h"

#include <algorithm>
#include <ios>

namespace panomix {

bool TgaSource::Skip(std::size_t count) {
  std::uint8_t sink[4096];
  while (count > 0) {
    // Drops at most 4096 bytes per pass, so 10000 bytes go as 4096, 4096 and 1808; a short chunk
    // stops with false.
    const std::size_t chunk = std::min(count, sizeof sink);
    if (!ReadExact(sink, chunk)) return false;
    count -= chunk;
  }
  return true;
}

std::size_t TgaFileSource::Read(std::uint8_t* out, std::size_t size) {
  return size == 0 ? 0 : std::fread(out, 1, size, file_);
}

std::optional<std::uint64_t> TgaFileSource::Remaining() {
  const long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
  const long end = std::ftell(file_);
  // The seek back comes before the end < here test, so reading resumes at the same place whichever
  // way the test turns out.
  if (std::fseek(file_, here, SEEK_SET) != 0 || end < here) return std::nullopt;
  return static_cast<std::uint64_t>(end - here);
}

bool TgaFileSource::Unread(std::size_t count) {
  // fread leaves the end-of-file flag set after a short read; clearing it lets reading go on after
  // the step back.
  std::clearerr(file_);
  return count == 0 || std::fseek(file_, -static_cast<long>(count), SEEK_CUR) == 0;
}

// A stream may have been told to throw on failure; the reader reports failures as
// results, so every stream call is guarded.
std::size_t TgaStreamSource::Read(std::uint8_t* out, std::size_t size) {
  if (size == 0) return 0;
  try {
    stream_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
  } catch (const std::ios_base::failure&) {
  }
  const std::streamsize got = stream_.gcount();
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::optional<std::uint64_t> TgaStreamSource::Remaining() {
  try {
    if (!stream_.good()) return std::nullopt;
    const std::istream::pos_type here = stream_.tellg();
    if (here == std::istream::pos_type(-1)) return std::nullopt;
    stream_.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream_.tellg();
    // The seek to the end may have left failbit set; clearing it lets the seek back take effect.
    stream_.clear();
    stream_.seekg(here);
    if (!stream_ || end == std::istream::pos_type(-1) || end < here) return std::nullopt;
    return static_cast<std::uint64_t>(end - here);
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

bool TgaStreamSource::Unread(std::size_t count) {
  try {
    // A read that met the end set eofbit and failbit; seeking needs a clear state.
    stream_.clear();
    if (count == 0) return true;
    stream_.seekg(-static_cast<std::streamoff>(count), std::ios::cur);
    return !stream_.fail();
  } catch (const std::ios_base::failure&) {
    return false;
  }
}

}  // namespace panomix
