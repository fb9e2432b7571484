#pragma once

// Which vector instructions the kernels of src/pixel and src/compress use: the scalar
// code, which is every kernel's reference, SSE4.1 or AVX2. The path is chosen once per
// process, and every path gives the same bytes.
namespace panomix {

enum class SimdPath { kScalar, kSse41, kAvx2 };

// "scalar", "sse4" or "avx2", as PANOMIX_SIMD names them.
const char* SimdPathName(SimdPath path);

// Whether this processor (and this build) can run `path`; the scalar path always.
bool SimdPathAvailable(SimdPath path);

// The path for a PANOMIX_SIMD `setting` (null: not set) on a machine that has the paths
// `available` says it has: the one named, when it is available, else the best available
// below it; the best available when the setting is absent or names no path.
SimdPath ChooseSimdPath(const char* setting, bool (*available)(SimdPath));

// The path of this process: ChooseSimdPath of PANOMIX_SIMD on this processor, decided on
// the first call.
SimdPath ProcessSimdPath();

}  // namespace panomix
