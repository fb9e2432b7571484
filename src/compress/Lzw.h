#pragma once

#include <cstddef>
#include <cstdint>

// The LZW stream: a 4-byte little-endian length word (the stream's size in bytes, these
// four included), then codes of 9 to 15 bits packed most significant bit first. Codes
// 0-255 are bytes; 256 ends the stream, 257 makes every later code one bit wider, 258
// empties the dictionary and starts a new block at 9 bits; strings take the codes from
// 259 up to at most 32767. An LzwCoder holds the dictionaries; each worker that encodes
// or decodes has its own, so coders on different threads run at once.
namespace panomix {

struct LzwEncoderTable;
struct LzwDecoderTable;

// Compresses `length` bytes of `src` into `dst`, which has room for `length` bytes and
// does not overlap `src`. Returns the size of the stream when it is shorter than the
// input; otherwise dst holds a plain copy of the input and the result is `length`.
// An empty input gives 0 and writes nothing.
std::uint32_t LzwEncode(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t length);

enum class LzwDecodeStatus {
  kOk,
  kDictionaryUnavailable,    // the dictionary could not be allocated
  kTruncatedStream,          // fewer bytes than the length word, or no length word at all
  kBadLengthWord,            // the length word counts fewer than its own 4 bytes
  kMissingEndCode,           // the codes run out before the end code
  kFirstCodeNotByte,         // a block starts with a code that is not a byte value
  kCodeAboveNextCode,        // a code that the dictionary cannot have yet
  kWidthAboveMaximum,        // a widen code at the widest code width
  kDictionaryFull,           // a string beyond the highest code, without a reset
  kOutputBeyondLength,       // the stream expands to more than the expected length
  kOutputShorterThanLength,  // the stream ends before the expected length is reached
};

const char* LzwDecodeStatusName(LzwDecodeStatus status);

struct LzwDecodeResult {
  LzwDecodeStatus status = LzwDecodeStatus::kOk;
  std::uint32_t written = 0;  // bytes stored in dst

  bool Ok() const { return status == LzwDecodeStatus::kOk; }
};

// Expands the stream at `stream` into `dst`, which has room for `length` bytes, the
// size the caller expects. Reads only the stream's first `streamBytes` bytes and only
// as far as its length word says, and never writes past `length`. Succeeds only for a
// well-formed stream that expands to exactly `length` bytes.
LzwDecodeResult LzwDecode(std::uint8_t* dst, const std::uint8_t* stream, std::uint32_t length,
                          std::size_t streamBytes);

// Where a coder's tables come from; they are given back with std::free, so an allocator
// must return such memory or null. Null means std::malloc. Lets tests reach the paths of
// a dictionary that cannot be allocated.
using LzwTableAllocator = void* (*)(std::size_t bytes);

// The encoder and the decoder with their dictionaries, each allocated on first use and
// kept for the next call until Release or the coder's end, so that a worker coding tile
// after tile allocates once. LzwEncode and LzwDecode above are the same calls on a coder
// of their own. A coder serves one call at a time.
class LzwCoder {
 public:
  explicit LzwCoder(LzwTableAllocator allocator = nullptr) : allocate_(allocator) {}
  LzwCoder(const LzwCoder&) = delete;
  LzwCoder& operator=(const LzwCoder&) = delete;
  ~LzwCoder() { Release(); }

  // As LzwEncode; a plain copy also when the dictionary cannot be allocated.
  std::uint32_t Encode(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t length);
  // As LzwDecode; kDictionaryUnavailable when the dictionary cannot be allocated.
  LzwDecodeResult Decode(std::uint8_t* dst, const std::uint8_t* stream, std::uint32_t length,
                         std::size_t streamBytes);

  // Gives both dictionaries back; the next call allocates again.
  void Release();

 private:
  LzwEncoderTable* encoder_ = nullptr;
  LzwDecoderTable* decoder_ = nullptr;
  LzwTableAllocator allocate_;
};

}  // namespace panomix
