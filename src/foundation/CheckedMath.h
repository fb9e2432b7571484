#pragma once

#include <cstddef>
#include <limits>

// Size arithmetic that refuses instead of wrapping: every buffer size derived from
// outside input goes through these before anything is allocated.
namespace panomix {

inline bool CheckedMul(std::size_t a, std::size_t b, std::size_t& out) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
  out = a * b;
  return true;
}

inline bool CheckedMul(std::size_t a, std::size_t b, std::size_t c, std::size_t& out) {
  std::size_t ab;
  return CheckedMul(a, b, ab) && CheckedMul(ab, c, out);
}

inline bool CheckedAdd(std::size_t a, std::size_t b, std::size_t& out) {
  if (b > std::numeric_limits<std::size_t>::max() - a) return false;
  out = a + b;
  return true;
}

}  // namespace panomix
