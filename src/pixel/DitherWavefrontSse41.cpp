// Built with -msse4.1: reached only on a processor that has it.
#include <smmintrin.h>

#include "pixel/DitherWavefrontKernel.h"

namespace panomix::dither_wavefront {
namespace {

// Operation set that DitherBlocks is instantiated with: each V holds four signed 32-bit lanes, and
// each member maps to one or two SSE2 or SSE4.1 intrinsics.
struct Sse41 {
  using V = __m128i;
  static constexpr int kLanes = 4;
  static V Zero() { return _mm_setzero_si128(); }
  static V Set(std::int32_t v) { return _mm_set1_epi32(v); }
  static V LaneTimesTwo() { return _mm_setr_epi32(0, 2, 4, 6); }
  // The aligned load: p must lie on a 16-byte boundary, as must the pointer given to Store.
  static V Load(const std::int32_t* p) { return _mm_load_si128(reinterpret_cast<const V*>(p)); }
  static void Store(std::int32_t* p, V v) { _mm_store_si128(reinterpret_cast<V*>(p), v); }
  static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  // Flips every bit by XOR with all ones, since SSE has no integer NOT instruction.
  static V Not(V a) { return _mm_xor_si128(a, _mm_set1_epi32(-1)); }
  // Signed comparison; each lane comes back all ones when true and zero when false, ready for And,
  // AndNot and Or.
  static V Greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V Equal(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  // The count is read at run time from the low 64 bits of a vector, so counts of 32 or more give
  // zero lanes.
  static V Slli(V a, int n) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static V Srai31(V a) { return _mm_srai_epi32(a, 31); }
  static V Srai4(V a) { return _mm_srai_epi32(a, 4); }
  static V Srli28(V a) { return _mm_srli_epi32(a, 28); }
  static V Srli16(V a) { return _mm_srli_epi32(a, 16); }
  static V Srli8(V a) { return _mm_srli_epi32(a, 8); }
  // `v` in lane 0, 0 in the others.
  static V FirstLane(std::int32_t v) { return _mm_cvtsi32_si128(v); }
  static std::int32_t LastLane(V a) { return _mm_extract_epi32(a, 3); }
  // Lane k moves to lane k + 1; lane 0 becomes 0.
  static V LaneUp(V a) { return _mm_slli_si128(a, 4); }
};

}  // namespace

std::int32_t DitherBlocksSse41(DitherRows& rows, const WavefrontImage& image) {
  return DitherBlocks<Sse41>(rows, image);
}

}  // namespace panomix::dither_wavefront
