// Built with -mavx2: reached only on a processor that has it.
#include <immintrin.h>

#include "pixel/DitherWavefrontKernel.h"

namespace panomix::dither_wavefront {
namespace {

// The vector operations that DitherBlocks runs on: eight 32-bit lanes, so one block dithers eight
// rows.
struct Avx2 {
  using V = __m256i;
  static constexpr int kLanes = 8;
  static V Zero() { return _mm256_setzero_si256(); }
  static V Set(std::int32_t v) { return _mm256_set1_epi32(v); }
  // Lane k's lag behind lane 0 in pixels, so at step t lane k works on pixel t - 2k.
  static V LaneTimesTwo() { return _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14); }
  // These are aligned loads and stores, so they rely on Block's words buffer being alignas(32).
  static V Load(const std::int32_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
  static void Store(std::int32_t* p, V v) { _mm256_store_si256(reinterpret_cast<V*>(p), v); }
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Not(V a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
  static V Greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static V Equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  // The count goes in an xmm register, so n need not be a compile-time constant.
  static V Slli(V a, int n) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static V Srai31(V a) { return _mm256_srai_epi32(a, 31); }
  static V Srai4(V a) { return _mm256_srai_epi32(a, 4); }
  static V Srli28(V a) { return _mm256_srli_epi32(a, 28); }
  static V Srli16(V a) { return _mm256_srli_epi32(a, 16); }
  static V Srli8(V a) { return _mm256_srli_epi32(a, 8); }
  // `v` in lane 0, 0 in the others.
  static V FirstLane(std::int32_t v) {
    // Blend mask 1 takes only lane 0 from the second operand.
    return _mm256_blend_epi32(_mm256_setzero_si256(), _mm256_castsi128_si256(_mm_cvtsi32_si128(v)),
                              1);
  }
  static std::int32_t LastLane(V a) { return _mm256_extract_epi32(a, 7); }
  // Lane k moves to lane k + 1; lane 0 becomes 0.
  static V LaneUp(V a) {
    // Index 7 lands in lane 0 and the blend clears it, so lane 3's share reaches lane 4, the row
    // below, and lane 7's is dropped.
    const V rotated = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
    return _mm256_blend_epi32(rotated, _mm256_setzero_si256(), 1);
  }
};

}  // namespace

std::int32_t DitherBlocksAvx2(DitherRows& rows, const WavefrontImage& image) {
  // Rows done: a multiple of 8, or 0 below eight rows.
  return DitherBlocks<Avx2>(rows, image);
}

}  // namespace panomix::dither_wavefront
