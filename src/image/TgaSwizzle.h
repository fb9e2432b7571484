#pragma once

#include <cstddef>
#include <cstdint>

// The byte reorderings between TGA pixels (blue, green, red, alpha) and the record's planes
// (red, green, blue; alpha apart). They run over whole images, so each has vector forms
// chosen once by what the processor offers, beside a plain form that is the reference.
namespace panomix {

struct TgaSwizzleForm {
  const char* name;
  bool available;  // false for a form the processor cannot run
  // `count` 3-byte pixels from `in` to `out` with the first and third byte exchanged;
  // `out` is either `in` or does not overlap it.
  void (*swapRedAndBlue)(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  // `count` 4-byte pixels (blue, green, red, alpha) to red, green, blue in `rgb` and the
  // alpha bytes in `alpha`; the input overlaps neither output.
  void (*splitBgra)(const std::uint8_t* bgra, std::size_t count, std::uint8_t* rgb,
                    std::uint8_t* alpha);
};

// The fastest form this processor runs, chosen once.
const TgaSwizzleForm& TgaBestSwizzle();

// Every form, the plain one first, for tests that compare them.
const TgaSwizzleForm* TgaSwizzleForms(std::size_t& count);

}  // namespace panomix
