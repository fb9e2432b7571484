#pragma once

#include <cassert>

namespace panomix {

// The nearest whole number to a value that is never negative, halves up. Truncating
// value + 0.5 in the value's own type is exact for such values and is what the samplers,
// filters and dialog sizes have always done; std::lround would differ on the largest value
// below a half, and costs a call on the samplers' inner loops. Negative values would round
// towards zero, hence the precondition.
template <class Int, class Real>
inline Int RoundNonNegative(Real value) {
  assert(!(value < Real(0)));
  return static_cast<Int>(value + Real(0.5));  // NOLINT(bugprone-incorrect-roundings)
}

}  // namespace panomix
