/*
 * Names the vector paths, tests which ones this processor and build can run, and picks one from a
 * PANOMIX_SIMD setting by stepping down from the named path, or from AVX2, to the first available
 * one; ProcessSimdPath caches that choice for the life of the process.
 */
#include "pixel/SimdPath.h"

#include <cstdlib>
#include <cstring>

namespace panomix {

const char* SimdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::kScalar:
      return "scalar";
    case SimdPath::kSse41:
      return "sse4";
    case SimdPath::kAvx2:
      return "avx2";
  }
  // Reached only for a value cast from outside the three enumerators.
  return "scalar";
}

bool SimdPathAvailable(SimdPath path) {
  switch (path) {
    case SimdPath::kScalar:
      return true;
#if defined(PANOMIX_X86_KERNELS)
    case SimdPath::kSse41:
      return __builtin_cpu_supports("sse4.1");
    case SimdPath::kAvx2:
      return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("avx2");
#else
    default:
      return false;
#endif
  }
  return false;
}

SimdPath ChooseSimdPath(const char* setting, bool (*available)(SimdPath)) {
  // With no setting, or one that names no path, the search starts at AVX2; for example "sse4" on a
  // machine without SSE4.1 steps from 1 down to 0 and gives scalar.
  int wanted = static_cast<int>(SimdPath::kAvx2);
  for (int p = 0; p <= static_cast<int>(SimdPath::kAvx2); ++p) {
    if (setting != nullptr && std::strcmp(setting, SimdPathName(static_cast<SimdPath>(p))) == 0) {
      wanted = p;
    }
  }
  while (wanted > 0 && !available(static_cast<SimdPath>(wanted)))
    --wanted;
  return static_cast<SimdPath>(wanted);
}

SimdPath ProcessSimdPath() {
  // Decided once: the processor does not change, and tests and benchmarks set the
  // variable before the program starts.
  static const SimdPath path = ChooseSimdPath(std::getenv("PANOMIX_SIMD"), SimdPathAvailable);
  return path;
}

}  // namespace panomix
