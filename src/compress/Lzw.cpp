#include "compress/Lzw.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "compress/LzwTables.h"
#include "foundation/Endian.h"

namespace panomix {
namespace {

constexpr std::uint32_t kLengthWordBits = 32;
constexpr std::uint32_t kSlotCount = LzwEncoderTable::kSlotCount;

inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline std::uint32_t LoadBE32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Packs codes most significant bit first, a 32-bit group at a time, and refuses any code
// that would take the stream past its budget of bits, so it never writes past it.
class CodeWriter {
 public:
  CodeWriter(std::uint8_t* groups, std::uint64_t budgetBits) : out_(groups), budget_(budgetBits) {}

  bool Put(std::uint32_t code, std::uint32_t width) {
    used_ += width;
    if (used_ > budget_) return false;
    pending_ = (pending_ << width) | code;
    pendingBits_ += width;
    if (pendingBits_ >= 32) {
      pendingBits_ -= 32;
      StoreBE32(out_, static_cast<std::uint32_t>(pending_ >> pendingBits_));
      out_ += 4;
    }
    return true;
  }

  // Stores the bits still pending, the last byte padded with zeros.
  void Flush() {
    const std::uint32_t top = static_cast<std::uint32_t>(pending_ << (32 - pendingBits_));
    for (std::uint32_t bit = 0; bit < pendingBits_; bit += 8) {
      *out_++ = static_cast<std::uint8_t>(top >> (24 - bit));
    }
    pendingBits_ = 0;
  }

  std::uint64_t UsedBits() const { return used_; }

 private:
  std::uint8_t* out_;
  std::uint64_t budget_;
  std::uint64_t used_ = kLengthWordBits;
  std::uint64_t pending_ = 0;
  std::uint32_t pendingBits_ = 0;
};

std::uint32_t RawCopy(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t length) {
  std::memcpy(dst, src, length);
  return length;
}

// Looks up the string (prefix, suffix) in the encoder's hash table. Found: returns true
// with its code. New: returns false with `slot` at the free entry the probe ended on.
inline bool FindString(const LzwEncoderTable& table, std::uint32_t prefix, std::uint32_t suffix,
                       std::uint32_t& code, std::uint32_t& slot) {
  const std::uint32_t tag = (prefix << 8) | suffix;
  const std::uint8_t mark = LzwEncoderTable::MarkOf(tag);
  // The suffix picks one of 256 runs of slots and the prefix a slot in it: the strings
  // looked up one after another have prefixes made shortly before, whose slots lie close
  // together in the cache.
  std::uint32_t h = (suffix << 8) ^ prefix;
  const std::uint32_t step = h == 0 ? 1 : kSlotCount - h;
  for (;;) {
    const std::uint8_t entryMark = table.marks[h];
    if (entryMark == 0) {
      slot = h;
      return false;
    }
    if (entryMark == mark && table.tags[h] == tag) {
      code = table.codes[h];
      return true;
    }
    h = h >= step ? h - step : h + kSlotCount - step;
  }
}

// A table from `allocate` (std::malloc when null), or null.
template <typename Table>
Table* AllocateTable(LzwTableAllocator allocate) {
  void* block = allocate != nullptr ? allocate(sizeof(Table)) : std::malloc(sizeof(Table));
  return static_cast<Table*>(block);
}

}  // namespace

void LzwEncoderTable::EmptySlots() {
  std::memset(marks, 0, sizeof marks);
}

void LzwCoder::Release() {
  std::free(encoder_);
  std::free(decoder_);
  encoder_ = nullptr;
  decoder_ = nullptr;
}

std::uint32_t LzwEncode(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t length) {
  return LzwCoder().Encode(src, dst, length);
}

std::uint32_t LzwCoder::Encode(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t length) {
  if (length == 0) return 0;
  if (encoder_ == nullptr) encoder_ = AllocateTable<LzwEncoderTable>(allocate_);
  if (encoder_ == nullptr) return RawCopy(src, dst, length);
  LzwEncoderTable* dictionary = encoder_;

  // The length word is stored last, once the stream is known to be shorter than the
  // input, so dst needs no more than `length` bytes even for the smallest inputs.
  CodeWriter writer(dst + 4, 8 * static_cast<std::uint64_t>(length));
  std::uint32_t nextCode = kLzwFirstCode;
  std::uint32_t codeBits = kLzwMinBits;
  std::uint32_t widenAt = kLzwFirstWidenAt;
  dictionary->EmptySlots();

  std::uint32_t s = src[0];
  for (std::uint32_t i = 1; i < length; ++i) {
    const std::uint32_t c = src[i];
    std::uint32_t code;
    std::uint32_t slot;
    if (FindString(*dictionary, s, c, code, slot)) {
      s = code;
      continue;
    }
    const std::uint32_t tag = (s << 8) | c;
    dictionary->marks[slot] = LzwEncoderTable::MarkOf(tag);
    dictionary->tags[slot] = tag;
    dictionary->codes[slot] = static_cast<std::uint16_t>(nextCode);
    ++nextCode;
    if (!writer.Put(s, codeBits)) return RawCopy(src, dst, length);
    s = c;
    if (nextCode > kLzwMaxCode) {
      if (!writer.Put(kLzwReset, codeBits)) return RawCopy(src, dst, length);
      dictionary->EmptySlots();
      nextCode = kLzwFirstCode;
      codeBits = kLzwMinBits;
      widenAt = kLzwFirstWidenAt;
    } else if (nextCode > widenAt) {
      // Written at the old width: the decoder widens only after reading it.
      if (!writer.Put(kLzwWiden, codeBits)) return RawCopy(src, dst, length);
      ++codeBits;
      widenAt = 2 * widenAt + 1;
    }
  }
  if (!writer.Put(s, codeBits) || !writer.Put(kLzwEnd, codeBits)) {
    return RawCopy(src, dst, length);
  }
  writer.Flush();

  const std::uint64_t streamBytes = (writer.UsedBits() + 7) / 8;
  if (streamBytes >= length) return RawCopy(src, dst, length);
  StoreLE32(dst, static_cast<std::uint32_t>(streamBytes));
  return static_cast<std::uint32_t>(streamBytes);
}

const char* LzwDecodeStatusName(LzwDecodeStatus status) {
  switch (status) {
    case LzwDecodeStatus::kOk:
      return "ok";
    case LzwDecodeStatus::kDictionaryUnavailable:
      return "dictionary unavailable";
    case LzwDecodeStatus::kTruncatedStream:
      return "truncated stream";
    case LzwDecodeStatus::kBadLengthWord:
      return "bad length word";
    case LzwDecodeStatus::kMissingEndCode:
      return "missing end code";
    case LzwDecodeStatus::kFirstCodeNotByte:
      return "first code of a block is not a byte";
    case LzwDecodeStatus::kCodeAboveNextCode:
      return "code above the next code";
    case LzwDecodeStatus::kWidthAboveMaximum:
      return "code width above the maximum";
    case LzwDecodeStatus::kDictionaryFull:
      return "dictionary full";
    case LzwDecodeStatus::kOutputBeyondLength:
      return "output beyond the expected length";
    case LzwDecodeStatus::kOutputShorterThanLength:
      return "output shorter than the expected length";
  }
  return "unknown";
}

namespace {

// Reads codes most significant bit first from the bytes of a stream after its length
// word, and from nothing else: a code that would need bits past them is refused.
class CodeReader {
 public:
  CodeReader(const std::uint8_t* codes, std::size_t bytes)
      : next_(codes), end_(codes + bytes), left_(8 * static_cast<std::uint64_t>(bytes)) {}

  bool Read(std::uint32_t width, std::uint32_t& code) {
    if (left_ < width) return false;
    if (held_ < width) Refill();
    held_ -= width;
    left_ -= width;
    code = static_cast<std::uint32_t>(bits_ >> held_) & ((1u << width) - 1);
    return true;
  }

  std::uint64_t BitsLeft() const { return left_; }

 private:
  // Called with fewer than 16 bits held; leaves at least `left_` or 32 bits held.
  void Refill() {
    if (end_ - next_ >= 4) {
      bits_ = (bits_ << 32) | LoadBE32(next_);
      next_ += 4;
      held_ += 32;
      return;
    }
    while (next_ < end_) {
      bits_ = (bits_ << 8) | *next_++;
      held_ += 8;
    }
  }

  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::uint64_t left_;
  std::uint64_t bits_ = 0;
  std::uint32_t held_ = 0;
};

// Copies a string that appeared earlier in the output to its end. `from` + length lies
// at or before `to`; up to 16 bytes are moved as two words when the output has the room
// to spare, which the caller says through `roomy`.
inline void CopyString(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length,
                       bool roomy) {
  if (length <= 16 && roomy) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
    return;
  }
  std::memcpy(to, from, length);
}

class Decoder {
 public:
  Decoder(LzwDecoderTable& dictionary, std::uint8_t* dst, std::uint32_t length, CodeReader& reader)
      : dictionary_(dictionary), dst_(dst), length_(length), reader_(reader) {}

  LzwDecodeStatus Run() {
    for (;;) {
      nextCode_ = kLzwFirstCode;
      codeBits_ = kLzwMinBits;
      std::uint32_t code;
      if (!reader_.Read(codeBits_, code)) return LzwDecodeStatus::kMissingEndCode;
      if (code == kLzwEnd) return Finish();
      if (code > 255) return LzwDecodeStatus::kFirstCodeNotByte;
      if (out_ >= length_) return LzwDecodeStatus::kOutputBeyondLength;
      dst_[out_] = static_cast<std::uint8_t>(code);
      previousStart_ = out_;
      previousLength_ = 1;
      ++out_;
      if (const std::optional<LzwDecodeStatus> end = RunBlock()) return *end;
    }
  }

  std::uint32_t Written() const { return out_; }

 private:
  // Decodes the rest of a block: empty when it ends with a reset, else how the stream ended.
  std::optional<LzwDecodeStatus> RunBlock() {
    // Held apart from the dictionary so that the compiler keeps them in registers.
    std::uint32_t* const starts = dictionary_.stringStart;
    std::uint16_t* const lengths = dictionary_.stringLength;
    for (;;) {
      std::uint32_t code;
      if (!reader_.Read(codeBits_, code)) return LzwDecodeStatus::kMissingEndCode;
      if (code > kLzwReset || code < kLzwEnd) {
        const LzwDecodeStatus refused = ExpandCode(code, starts, lengths);
        if (refused != LzwDecodeStatus::kOk) return refused;
        continue;
      }
      if (code == kLzwEnd) return Finish();
      if (code == kLzwReset) return std::nullopt;
      if (codeBits_ == kLzwMaxBits) return LzwDecodeStatus::kWidthAboveMaximum;
      ++codeBits_;
    }
  }

  // Writes the string of a byte or string code and defines the next code: kOk when it
  // fits, else why the stream is refused. Inlined: it is the decoder's inner loop.
  [[gnu::always_inline]] LzwDecodeStatus ExpandCode(std::uint32_t code, std::uint32_t* starts,
                                                    std::uint16_t* lengths) {
    if (code > nextCode_) return LzwDecodeStatus::kCodeAboveNextCode;
    if (nextCode_ > kLzwMaxCode) return LzwDecodeStatus::kDictionaryFull;
    std::uint32_t stringLength;
    if (code < kLzwEnd) {
      if (out_ >= length_) return LzwDecodeStatus::kOutputBeyondLength;
      dst_[out_] = static_cast<std::uint8_t>(code);
      stringLength = 1;
    } else if (code < nextCode_) {
      stringLength = lengths[code];
      if (stringLength > length_ - out_) return LzwDecodeStatus::kOutputBeyondLength;
      CopyString(dst_ + out_, dst_ + starts[code], stringLength, length_ - out_ >= 16);
    } else {
      // The code being defined right now: the previous string and its own first byte.
      stringLength = previousLength_ + 1;
      if (stringLength > length_ - out_) return LzwDecodeStatus::kOutputBeyondLength;
      std::memcpy(dst_ + out_, dst_ + previousStart_, previousLength_);
      dst_[out_ + previousLength_] = dst_[previousStart_];
    }
    // The new entry: the previous string plus the first byte just written.
    starts[nextCode_] = previousStart_;
    lengths[nextCode_] = static_cast<std::uint16_t>(previousLength_ + 1);
    ++nextCode_;
    previousStart_ = out_;
    previousLength_ = stringLength;
    out_ += stringLength;
    return LzwDecodeStatus::kOk;
  }

  LzwDecodeStatus Finish() const {
    return out_ == length_ ? LzwDecodeStatus::kOk : LzwDecodeStatus::kOutputShorterThanLength;
  }

  LzwDecoderTable& dictionary_;
  std::uint8_t* dst_;
  std::uint32_t length_;
  CodeReader& reader_;
  std::uint32_t out_ = 0;
  std::uint32_t nextCode_ = kLzwFirstCode;
  std::uint32_t codeBits_ = kLzwMinBits;
  std::uint32_t previousStart_ = 0;
  std::uint32_t previousLength_ = 0;
};

}  // namespace

LzwDecodeResult LzwDecode(std::uint8_t* dst, const std::uint8_t* stream, std::uint32_t length,
                          std::size_t streamBytes) {
  return LzwCoder().Decode(dst, stream, length, streamBytes);
}

LzwDecodeResult LzwCoder::Decode(std::uint8_t* dst, const std::uint8_t* stream,
                                 std::uint32_t length, std::size_t streamBytes) {
  if (stream == nullptr || streamBytes < 4) return {LzwDecodeStatus::kTruncatedStream, 0};
  const std::uint32_t lengthWord = LoadLE32(stream);
  if (lengthWord < 4) return {LzwDecodeStatus::kBadLengthWord, 0};
  if (lengthWord > streamBytes) return {LzwDecodeStatus::kTruncatedStream, 0};
  if (decoder_ == nullptr) decoder_ = AllocateTable<LzwDecoderTable>(allocate_);
  if (decoder_ == nullptr) return {LzwDecodeStatus::kDictionaryUnavailable, 0};

  CodeReader reader(stream + 4, lengthWord - 4);
  Decoder decoder(*decoder_, dst, length, reader);
  const LzwDecodeStatus status = decoder.Run();
  return {status, decoder.Written()};
}

}  // namespace panomix
