#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <optional>

#include "image/Tga.h"

// Where the reader takes its bytes from: a C file or a standard stream. Reads are made in
// large blocks; a read returns fewer bytes than asked only at the end of the data.
namespace panomix {

class TgaSource {
 public:
  virtual ~TgaSource() = default;

  // Reads up to `size` bytes into `out` and returns how many it read.
  virtual std::size_t Read(std::uint8_t* out, std::size_t size) = 0;

  // The bytes left from the current position, or nothing when the source cannot tell
  // (a pipe, a stream that cannot seek).
  virtual std::optional<std::uint64_t> Remaining() = 0;

  // Steps back over the last `count` bytes read, so that they are read again next; only
  // for a source whose Remaining() is known. False when the source cannot.
  virtual bool Unread(std::size_t count) = 0;

  bool ReadExact(std::uint8_t* out, std::size_t size) { return Read(out, size) == size; }

  // Reads and drops `count` bytes; false when the data ends first.
  bool Skip(std::size_t count);
};

class TgaFileSource final : public TgaSource {
 public:
  explicit TgaFileSource(std::FILE* file) : file_(file) {}
  std::size_t Read(std::uint8_t* out, std::size_t size) override;
  std::optional<std::uint64_t> Remaining() override;
  bool Unread(std::size_t count) override;

 private:
  std::FILE* file_;
};

class TgaStreamSource final : public TgaSource {
 public:
  explicit TgaStreamSource(std::istream& stream) : stream_(stream) {}
  std::size_t Read(std::uint8_t* out, std::size_t size) override;
  std::optional<std::uint64_t> Remaining() override;
  bool Unread(std::size_t count) override;

 private:
  std::istream& stream_;
};

// Sees a checked header before any pixel buffer is allocated; false stops the load.
using TgaHeaderCheck = std::function<bool(const TgaImage& header)>;

// As TgaLoadStream, from a source already open (the loader of every format reads a file's
// first bytes through it and hands it on), with `accept` asked once the header is known to
// describe an image the data can hold. `name` stays empty.
TgaImage* TgaLoadFromSource(TgaSource& source, TgaImage* reuse, TgaRefusal& why,
                            const TgaHeaderCheck& accept);

// As TgaReadHeader, from a source already open; false with `why` set on a refusal.
bool TgaReadHeaderFromSource(TgaSource& source, TgaImage& header, TgaRefusal& why);

}  // namespace panomix
