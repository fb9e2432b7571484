#pragma once

#include <cstdint>
#include <vector>

// Helpers for the LZW tests: a plain, unoptimised encoder to compare the real one with,
// streams assembled code by code, a listing of a stream's codes, and test data.
namespace panomix::test {

struct ReferenceEncoding {
  std::uint32_t result = 0;
  std::vector<std::uint8_t> dst;  // the output buffer, `length` bytes
};

// Encodes step by step: a table of 35023 (code, prefix, suffix) entries emptied by
// rewriting every entry, codes written a bit at a time, the budget checked per code.
ReferenceEncoding ReferenceEncode(const std::vector<std::uint8_t>& src);

// The number of bytes the stream for `src` takes when no budget stops it.
std::uint64_t ReferenceStreamSize(const std::vector<std::uint8_t>& src);

struct Code {
  std::uint32_t value;
  std::uint32_t width;
};

// A stream of the given codes, each at its given width, behind a length word that
// counts the stream's bytes.
std::vector<std::uint8_t> PackCodes(const std::vector<Code>& codes);

// The codes of a stream up to and including the end code, each with the width it was
// read at, the width following the widen and reset codes.
std::vector<Code> ListCodes(const std::vector<std::uint8_t>& stream);

// Deterministic test data.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed,
                                      std::uint32_t alphabet = 256);
// Runs, noise, small alphabets, text-like phrases, ramps and repeats of earlier data,
// in segments of a few hundred to some thousand bytes.
std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint32_t seed);

}  // namespace panomix::test
