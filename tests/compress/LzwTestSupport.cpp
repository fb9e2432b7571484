/*
 * Provides a step-by-step LZW encoder that the real one is compared against, plus helpers that
 * pack and list codes and make test inputs. EncodeStream looks up each pair of current string code
 * and next byte in an open-addressed table, writes codes through BitWriter most significant bit
 * first, and patches the four-byte length word into the front once the size is known.
 * ReferenceEncode keeps the stream only when it is shorter than the input and copies the input
 * otherwise; PackCodes and ListCodes write and read the same layout code by code.
 */
#include "LzwTestSupport.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace panomix::test {
namespace {

// With c below 256 and s at most 32767, the hash (c * 128) ^ s is at most 32767, so it is a valid
// index.
constexpr int kTableSize = 35023;

struct Entry {
  // Set to -1 to mark an empty slot.
  std::int32_t code;
  std::int32_t prefix;
  std::uint8_t suffix;
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // rack_ gathers bits into the current byte at the place mask_ marks, from 128 down, and each
  // full byte is appended; Put(5, 3) on a fresh writer leaves rack_ at 0xA0 and mask_ at 16.
  void Put(std::uint32_t value, std::uint32_t n) {
    for (std::uint32_t bit = n; bit-- > 0;) {
      if ((value >> bit) & 1) rack_ |= mask_;
      mask_ >>= 1;
      if (mask_ == 0) {
        out_.push_back(static_cast<std::uint8_t>(rack_));
        rack_ = 0;
        mask_ = 128;
      }
    }
  }

  void Flush() {
    // Appends the partial byte only if it holds bits; its unused low bits are zero.
    if (mask_ != 128) out_.push_back(static_cast<std::uint8_t>(rack_));
    mask_ = 128;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t rack_ = 0;
  std::uint32_t mask_ = 128;
};

// The stream for src, or nothing when it would exceed `budgetBits`.
bool EncodeStream(const std::vector<std::uint8_t>& src, std::uint64_t budgetBits,
                  std::vector<std::uint8_t>& stream) {
  std::vector<Entry> table(kTableSize);
  std::int32_t nextCode = 0;
  std::uint32_t codeBits = 0;
  std::int32_t widenAt = 0;
  // Clears every slot and restarts codes at 259 with 9 bits; 511 is the largest code that fits in
  // 9 bits.
  auto reset = [&] {
    for (Entry& entry : table)
      entry.code = -1;
    nextCode = 259;
    codeBits = 9;
    widenAt = 511;
  };
  stream.clear();
  BitWriter writer(stream);
  writer.Put(0, 32);
  std::uint64_t used = 32;
  auto emit = [&](std::uint32_t code) {
    // Bits are counted before writing, so encoding stops as soon as the stream, length word
    // included, would pass the budget.
    used += codeBits;
    if (used > budgetBits) return false;
    writer.Put(code, codeBits);
    return true;
  };

  reset();
  // s is the code of the string matched so far; src must be non-empty, which both callers check.
  std::int32_t s = src[0];
  for (std::size_t i = 1; i < src.size(); ++i) {
    const std::int32_t c = src[i];
    std::int32_t h = (c * 128) ^ s;
    const std::int32_t step = h == 0 ? 1 : kTableSize - h;
    // Probing steps down by step, wrapping, until it finds an empty slot or the entry for (s, c).
    while (table[h].code != -1 && !(table[h].prefix == s && table[h].suffix == c)) {
      h -= step;
      if (h < 0) h += kTableSize;
    }
    if (table[h].code != -1) {
      s = table[h].code;
      continue;
    }
    // A miss defines s followed by c as the next code, writes s, and starts a new string at c.
    table[h] = Entry{nextCode++, s, static_cast<std::uint8_t>(c)};
    if (!emit(s)) return false;
    s = c;
    // Once code 32767 is given out a reset is written at 15 bits. Otherwise, after code 511
    // nextCode is 512, so 257 goes out at 9 bits and widenAt becomes 1023; the first widening thus
    // comes after 253 codes.
    if (nextCode > 32767) {
      if (!emit(258)) return false;
      reset();
    } else if (nextCode > widenAt) {
      if (!emit(257)) return false;
      ++codeBits;
      widenAt = 2 * widenAt + 1;
    }
  }
  // The pending string and then the end code, both at the final width.
  if (!emit(s) || !emit(256)) return false;
  writer.Flush();
  const std::uint32_t size = static_cast<std::uint32_t>(stream.size());
  // Little-endian, counting the whole stream including the word.
  for (int i = 0; i < 4; ++i)
    stream[i] = static_cast<std::uint8_t>(size >> (8 * i));
  return true;
}

}  // namespace

ReferenceEncoding ReferenceEncode(const std::vector<std::uint8_t>& src) {
  ReferenceEncoding encoding;
  encoding.dst.assign(src.size(), 0);
  if (src.empty()) return encoding;
  std::vector<std::uint8_t> stream;
  // A budget of the input's bits stops early, and a stream of equal size is refused too, so the
  // input is copied.
  if (EncodeStream(src, 8 * static_cast<std::uint64_t>(src.size()), stream) &&
      stream.size() < src.size()) {
    std::copy(stream.begin(), stream.end(), encoding.dst.begin());
    encoding.result = static_cast<std::uint32_t>(stream.size());
  } else {
    encoding.dst = src;
    encoding.result = static_cast<std::uint32_t>(src.size());
  }
  return encoding;
}

std::uint64_t ReferenceStreamSize(const std::vector<std::uint8_t>& src) {
  if (src.empty()) return 0;
  std::vector<std::uint8_t> stream;
  // No budget limit, so the size is reported even when the stream is no gain.
  EncodeStream(src, UINT64_MAX, stream);
  return stream.size();
}

std::vector<std::uint8_t> PackCodes(const std::vector<Code>& codes) {
  // No code or width is checked, which lets tests build malformed streams.
  std::vector<std::uint8_t> stream;
  BitWriter writer(stream);
  writer.Put(0, 32);
  for (const Code& code : codes)
    writer.Put(code.value, code.width);
  writer.Flush();
  const std::uint32_t size = static_cast<std::uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i)
    stream[i] = static_cast<std::uint8_t>(size >> (8 * i));
  return stream;
}

std::vector<Code> ListCodes(const std::vector<std::uint8_t>& stream) {
  std::vector<Code> codes;
  const std::uint64_t totalBits = 8 * static_cast<std::uint64_t>(stream.size());
  std::uint64_t pos = 32;
  std::uint32_t width = 9;
  // Width follows the codes as a decoder tracks it: 257 adds a bit and 258 returns to 9; listing
  // stops after 256 or when fewer than width bits remain.
  while (pos + width <= totalBits) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < width; ++i, ++pos) {
      value = (value << 1) | ((stream[pos / 8] >> (7 - pos % 8)) & 1);
    }
    codes.push_back(Code{value, width});
    if (value == 256) break;
    if (value == 257) ++width;
    if (value == 258) width = 9;
  }
  return codes;
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed,
                                      std::uint32_t alphabet) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"cube ", "face ", "tile ", "palette ", "colour ",
                                       "map ",  "the ",  "of ",   "and ",     "\n"};
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    // Segments of 200 to 6199 bytes of six kinds are appended until size is reached, and the
    // resize cuts off the excess.
    const std::size_t segment = 200 + random() % 6000;
    switch (random() % 6) {
      case 0:  // a run of one value
        bytes.insert(bytes.end(), segment, static_cast<std::uint8_t>(random()));
        break;
      case 1:  // noise
        for (std::size_t i = 0; i < segment; ++i)
          bytes.push_back(static_cast<std::uint8_t>(random()));
        break;
      case 2: {  // a small alphabet
        const std::uint32_t alphabet = 2 + random() % 14;
        const std::uint8_t base = static_cast<std::uint8_t>(random());
        for (std::size_t i = 0; i < segment; ++i) {
          bytes.push_back(static_cast<std::uint8_t>(base + random() % alphabet));
        }
        break;
      }
      case 3:  // text-like
        for (std::size_t i = 0; i < segment / 5; ++i) {
          const std::string word = kWords[random() % std::size(kWords)];
          bytes.insert(bytes.end(), word.begin(), word.end());
        }
        break;
      case 4: {  // a ramp
        const std::uint32_t start = random();
        const std::uint32_t slope = 1 + random() % 7;
        for (std::size_t i = 0; i < segment; ++i) {
          bytes.push_back(static_cast<std::uint8_t>(start + i * slope / 4));
        }
        break;
      }
      default:  // a repeat of earlier data
        // A repeat needs more earlier bytes than the segment; otherwise nothing is added this
        // round.
        if (bytes.size() > segment) {
          const std::size_t from = random() % (bytes.size() - segment);
          for (std::size_t i = 0; i < segment; ++i)
            bytes.push_back(bytes[from + i]);
        }
        break;
    }
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace panomix::test
