/*
 * Provides two byte reorderings in a plain form and, on x86, SSSE3, AVX2 and AVX-512 VBMI forms:
 * the red/blue exchange for 3-byte pixels, and the split of blue, green, red, alpha pixels into an
 * RGB plane and an alpha plane. The shuffle and permute tables are computed at compile time from a
 * single byte rule. Each vector form handles whole blocks and hands the remaining pixels to the
 * next plainer form, down to the plain loop. A table built on first use records which forms this
 * processor supports and takes the last supported one as the best.
 */
#include "image/TgaSwizzle.h"

#include <array>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PANOMIX_X86_FORMS 1
#endif

namespace panomix {
namespace {

void SwapRedAndBluePlain(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, in += 3, out += 3) {
    // Keeping the first byte before writing lets out be the same buffer as in.
    const std::uint8_t first = in[0];
    out[0] = in[2];
    out[1] = in[1];
    out[2] = first;
  }
}

void SplitBgraPlain(const std::uint8_t* bgra, std::size_t count, std::uint8_t* rgb,
                    std::uint8_t* alpha) {
  for (std::size_t i = 0; i < count; ++i, bgra += 4, rgb += 3) {
    rgb[0] = bgra[2];
    rgb[1] = bgra[1];
    rgb[2] = bgra[0];
    alpha[i] = bgra[3];
  }
}

#ifdef PANOMIX_X86_FORMS

// The one rule of the exchange: byte p of the result comes from byte SwapSource(p) of a run
// of whole 3-byte pixels. Every shuffle table below is derived from it.
constexpr int SwapSource(int p) {
  // Positions 0, 1 and 2 take from 2, 1 and 0; position 3 takes from 5 and position 47 from 45, so
  // a run starting on a pixel boundary never needs a byte outside itself.
  return p % 3 == 0 ? p + 2 : p % 3 == 2 ? p - 2 : p;
}

// Byte shuffles over 16-byte registers: 16 pixels fill three registers (pixels 5 and 10
// straddle two). Output register `out` takes from input register `in` the bytes whose
// source lies there; every other entry has its top bit set, which gives a zero byte.
struct SwapShuffles16 {
  alignas(16) std::int8_t mask[3][3][16];
};

constexpr SwapShuffles16 MakeSwapShuffles16() {
  SwapShuffles16 table{};
  for (int out = 0; out < 3; ++out) {
    for (int in = 0; in < 3; ++in) {
      for (int j = 0; j < 16; ++j) {
        // out * 16 + j is the byte's place in the 48-byte run; out 0, j 15 gives place 15, source
        // 17, so byte 1 of input 1, and the entries for the other inputs get -1.
        const int source = SwapSource(out * 16 + j);
        table.mask[out][in][j] = static_cast<std::int8_t>(source / 16 == in ? source % 16 : -1);
      }
    }
  }
  return table;
}

constexpr SwapShuffles16 kSwap16 = MakeSwapShuffles16();

// Two-register byte permutes over 64-byte registers: 64 pixels fill three registers.
// Output 0 draws on inputs 0 and 1, output 2 on inputs 1 and 2, output 1 on all three:
// its bytes from input 2 come from a second permute, picked by `fromLast`.
struct SwapPermutes64 {
  alignas(64) std::uint8_t first[64];       // output 0 from inputs 0, 1
  alignas(64) std::uint8_t middleLow[64];   // output 1 from inputs 0, 1
  alignas(64) std::uint8_t middleHigh[64];  // output 1 from inputs 1, 2
  alignas(64) std::uint8_t last[64];        // output 2 from inputs 1, 2
  std::uint64_t fromLast = 0;
};

constexpr SwapPermutes64 MakeSwapPermutes64() {
  SwapPermutes64 table{};
  for (int j = 0; j < 64; ++j) {
    table.first[j] = static_cast<std::uint8_t>(SwapSource(j));
    // Output 1 draws on places 63 to 128: below 128 they index x0:x1 in middleLow, from 64 up they
    // index x1:x2 in middleHigh, and only place 128, at j 62, must come from x2, so it is marked
    // in fromLast.
    const int middle = SwapSource(64 + j);
    table.middleLow[j] = static_cast<std::uint8_t>(middle < 128 ? middle : 0);
    table.middleHigh[j] = static_cast<std::uint8_t>(middle >= 64 ? middle - 64 : 0);
    if (middle >= 128) table.fromLast |= std::uint64_t{1} << j;
    // Output 2 needs places 126 to 191, all within x1:x2 once 64 is taken off; j 0 reads place
    // 126, which is byte 62 of x1.
    table.last[j] = static_cast<std::uint8_t>(SwapSource(128 + j) - 64);
  }
  return table;
}

constexpr SwapPermutes64 kSwap64 = MakeSwapPermutes64();

__attribute__((target("ssse3"))) __m128i Mask16(int out, int in) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kSwap16.mask[out][in]));
}

__attribute__((target("avx2"))) __m256i Mask32(int out, int in) {
  // Both 128-bit lanes get the same mask because each lane holds its own 16-pixel run.
  return _mm256_broadcastsi128_si256(Mask16(out, in));
}

__attribute__((target("ssse3"))) void SwapRedAndBlueSsse3(const std::uint8_t* in, std::uint8_t* out,
                                                          std::size_t count) {
  const __m128i a0 = Mask16(0, 0), a1 = Mask16(0, 1);
  const __m128i b0 = Mask16(1, 0), b1 = Mask16(1, 1), b2 = Mask16(1, 2);
  const __m128i c1 = Mask16(2, 1), c2 = Mask16(2, 2);
  std::size_t i = 0;
  // 16 pixels, 48 bytes, per pass; when fewer than 16 remain, or none at all, the plain loop takes
  // the rest.
  for (; i + 16 <= count; i += 16, in += 48, out += 48) {
    const auto* x = reinterpret_cast<const __m128i*>(in);
    auto* p = reinterpret_cast<__m128i*>(out);
    const __m128i x0 = _mm_loadu_si128(x);
    const __m128i x1 = _mm_loadu_si128(x + 1);
    const __m128i x2 = _mm_loadu_si128(x + 2);
    // Output 0 needs inputs 0 and 1, output 1 all three, output 2 inputs 1 and 2; the zero bytes
    // from -1 entries let OR join the pieces.
    const __m128i y0 = _mm_or_si128(_mm_shuffle_epi8(x0, a0), _mm_shuffle_epi8(x1, a1));
    const __m128i y1 = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(x0, b0), _mm_shuffle_epi8(x1, b1)), _mm_shuffle_epi8(x2, b2));
    const __m128i y2 = _mm_or_si128(_mm_shuffle_epi8(x1, c1), _mm_shuffle_epi8(x2, c2));
    _mm_storeu_si128(p, y0);
    _mm_storeu_si128(p + 1, y1);
    _mm_storeu_si128(p + 2, y2);
  }
  SwapRedAndBluePlain(in, out, count - i);
}

__attribute__((target("avx2"))) __m256i LoadHalves(const std::uint8_t* low,
                                                   const std::uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) void StoreHalves(std::uint8_t* low, std::uint8_t* high,
                                                 __m256i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(value));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(value, 1));
}

// Two runs of 16 pixels at once, one in each half of the registers (the byte shuffles do
// not cross the halves).
__attribute__((target("avx2"))) void SwapRedAndBlueAvx2(const std::uint8_t* in, std::uint8_t* out,
                                                        std::size_t count) {
  const __m256i a0 = Mask32(0, 0), a1 = Mask32(0, 1);
  const __m256i b0 = Mask32(1, 0), b1 = Mask32(1, 1), b2 = Mask32(1, 2);
  const __m256i c1 = Mask32(2, 1), c2 = Mask32(2, 2);
  std::size_t i = 0;
  // Pixels 0 to 15 travel in the low lanes and pixels 16 to 31 in the high lanes, so x0 joins
  // bytes 0 to 15 with bytes 48 to 63.
  for (; i + 32 <= count; i += 32, in += 96, out += 96) {
    const __m256i x0 = LoadHalves(in, in + 48);
    const __m256i x1 = LoadHalves(in + 16, in + 64);
    const __m256i x2 = LoadHalves(in + 32, in + 80);
    const __m256i y0 = _mm256_or_si256(_mm256_shuffle_epi8(x0, a0), _mm256_shuffle_epi8(x1, a1));
    const __m256i y1 =
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(x0, b0), _mm256_shuffle_epi8(x1, b1)),
                        _mm256_shuffle_epi8(x2, b2));
    const __m256i y2 = _mm256_or_si256(_mm256_shuffle_epi8(x1, c1), _mm256_shuffle_epi8(x2, c2));
    StoreHalves(out, out + 48, y0);
    StoreHalves(out + 16, out + 64, y1);
    StoreHalves(out + 32, out + 80, y2);
  }
  // Up to 31 pixels remain; the SSSE3 form takes 16 of them if it can, and the plain loop takes
  // the rest.
  SwapRedAndBlueSsse3(in, out, count - i);
}

#define PANOMIX_VBMI_TARGET "avx512f,avx512bw,avx512vbmi"

__attribute__((target(PANOMIX_VBMI_TARGET))) __m512i Load64(const std::uint8_t* bytes) {
  return _mm512_loadu_si512(bytes);
}

__attribute__((target(PANOMIX_VBMI_TARGET))) void SwapRedAndBlueVbmi(const std::uint8_t* in,
                                                                     std::uint8_t* out,
                                                                     std::size_t count) {
  const __m512i first = Load64(kSwap64.first);
  const __m512i middleLow = Load64(kSwap64.middleLow);
  const __m512i middleHigh = Load64(kSwap64.middleHigh);
  const __m512i last = Load64(kSwap64.last);
  const __mmask64 fromLast = kSwap64.fromLast;
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64, in += 192, out += 192) {
    const __m512i x0 = Load64(in);
    const __m512i x1 = Load64(in + 64);
    const __m512i x2 = Load64(in + 128);
    const __m512i y0 = _mm512_permutex2var_epi8(x0, first, x1);
    // The mask blend takes the second permute where fromLast has a bit, which is output byte 62
    // only.
    const __m512i y1 = _mm512_mask_blend_epi8(fromLast, _mm512_permutex2var_epi8(x0, middleLow, x1),
                                              _mm512_permutex2var_epi8(x1, middleHigh, x2));
    const __m512i y2 = _mm512_permutex2var_epi8(x1, last, x2);
    _mm512_storeu_si512(out, y0);
    _mm512_storeu_si512(out + 64, y1);
    _mm512_storeu_si512(out + 128, y2);
  }
  // The remainder, under 64 pixels, goes down the AVX2, SSSE3 and plain forms in turn.
  SwapRedAndBlueAvx2(in, out, count - i);
}

// 16 pixels per step: each 16-byte input gives 12 bytes of red, green, blue and 4 alpha
// bytes; the 12-byte pieces are joined into three registers by byte shifts.
__attribute__((target("ssse3"))) void SplitBgraSsse3(const std::uint8_t* bgra, std::size_t count,
                                                     std::uint8_t* rgb, std::uint8_t* alpha) {
  // Reverses the first three bytes of each of the four pixels and packs them into bytes 0 to 11;
  // the top four entries are -1, so the shifts below bring in zeros.
  const __m128i compact = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i alphas =
      _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, bgra += 64, rgb += 48) {
    const auto* in = reinterpret_cast<const __m128i*>(bgra);
    const __m128i x0 = _mm_loadu_si128(in);
    const __m128i x1 = _mm_loadu_si128(in + 1);
    const __m128i x2 = _mm_loadu_si128(in + 2);
    const __m128i x3 = _mm_loadu_si128(in + 3);
    const __m128i c0 = _mm_shuffle_epi8(x0, compact);
    const __m128i c1 = _mm_shuffle_epi8(x1, compact);
    const __m128i c2 = _mm_shuffle_epi8(x2, compact);
    const __m128i c3 = _mm_shuffle_epi8(x3, compact);
    auto* out = reinterpret_cast<__m128i*>(rgb);
    // Register 0 takes c0 and the first 4 bytes of c1, register 1 the last 8 of c1 and the first 8
    // of c2, and register 2 the last 4 of c2 and all 12 of c3.
    _mm_storeu_si128(out, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    const __m128i a01 =
        _mm_unpacklo_epi32(_mm_shuffle_epi8(x0, alphas), _mm_shuffle_epi8(x1, alphas));
    const __m128i a23 =
        _mm_unpacklo_epi32(_mm_shuffle_epi8(x2, alphas), _mm_shuffle_epi8(x3, alphas));
    // Each shuffle leaves 4 alphas in its low 32 bits; the two unpacks lay the four groups side by
    // side as 16 alpha bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + i), _mm_unpacklo_epi64(a01, a23));
  }
  // bgra and rgb have advanced with the loop while alpha is indexed by i, hence alpha + i.
  SplitBgraPlain(bgra, count - i, rgb, alpha + i);
}

#endif  // PANOMIX_X86_FORMS

// Every form, plainest first; a later one needs what the earlier ones need.
struct Forms {
  std::array<TgaSwizzleForm, 4> all{};
  std::size_t count = 0;
  const TgaSwizzleForm* best = nullptr;

  Forms() {
    // The plain form is always present and available, so best is never left null.
    all[count++] = {"plain", true, SwapRedAndBluePlain, SplitBgraPlain};
#ifdef PANOMIX_X86_FORMS
    // __builtin_cpu_supports reads processor data that __builtin_cpu_init fills in.
    __builtin_cpu_init();
    const bool ssse3 = __builtin_cpu_supports("ssse3");
    // Each test also demands the one before it, since the AVX2 and VBMI forms fall back on the
    // forms beneath them for their remainders.
    const bool avx2 = ssse3 && __builtin_cpu_supports("avx2");
    const bool vbmi = avx2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    all[count++] = {"ssse3", ssse3, SwapRedAndBlueSsse3, SplitBgraSsse3};
    all[count++] = {"avx2", avx2, SwapRedAndBlueAvx2, SplitBgraSsse3};
    all[count++] = {"avx512vbmi", vbmi, SwapRedAndBlueVbmi, SplitBgraSsse3};
#endif
    for (std::size_t i = 0; i < count; ++i) {
      // The table is in rising order, so the last available entry wins.
      if (all[i].available) best = &all[i];
    }
  }
};

const Forms& TheForms() {
  // Built on the first call; C++ runs the constructor once, even when the first calls come from
  // several threads.
  static const Forms forms;
  return forms;
}

}  // namespace

const TgaSwizzleForm& TgaBestSwizzle() {
  return *TheForms().best;
}

const TgaSwizzleForm* TgaSwizzleForms(std::size_t& count) {
  count = TheForms().count;
  return TheForms().all.data();
}

}  // namespace panomix
