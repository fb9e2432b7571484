#pragma once

// The wavefront kernel, written once over a set of vector operations `Ops` and built in
// DitherWavefrontSse41.cpp and DitherWavefrontAvx2.cpp with their instruction sets.
// Everything here has internal linkage, and no standard template is used, so that no
// function built for one instruction set can stand in for another's at link time.
//
// Lane k of a block holds row i0 + k and, at step t, its pixel j = t - 2k. Pixel (r, j)
// takes the error shares of (r, j - 1) to its right (the carry), and of (r - 1, j - 1),
// (r - 1, j) and (r - 1, j + 1) from above: the remainder, five and three sixteenths. In
// lane terms, the three share of lane k at step t is due in lane k + 1 at step t + 1, the
// five share at t + 2 and the remainder at t + 3; they wait in three vectors shifted one
// lane up. Lane 0 takes its row's cells, already summed, from the row buffer, and the
// last lane's shares go into the buffer for the next block. A lane outside its row has
// no error, so it passes nothing on. Integer sums do not depend on their order, so each
// cell is the scalar row's.

#include <cstdint>
#include <cstring>

#include "pixel/DitherWavefront.h"

namespace panomix::dither_wavefront {
namespace {

constexpr std::int32_t kStep = 0x80000;
constexpr std::int32_t kHalfStep = 0x40000;
constexpr std::int32_t kTop = 0xFFFFFF;
constexpr int kMaxLanes = 8;

template <typename Ops>
struct Channel {
  typename Ops::V carry;
  typename Ops::V due1;  // shares due at the next step, already in the lane below
  typename Ops::V due2;
  typename Ops::V due3;
};

// One channel of one step: the value, its stored level and its shares. `in` is the
// source (or, in lane 0, the summed cell) of each lane; `active` the lanes in their row.
template <typename Ops>
inline typename Ops::V Step(Channel<Ops>& ch, typename Ops::V in, typename Ops::V active,
                            typename Ops::V& three, typename Ops::V& five, typename Ops::V& rest) {
  using V = typename Ops::V;
  const V v = Ops::Add(Ops::Add(in, ch.due1), ch.carry);
  const V rounded = Ops::And(Ops::Add(v, Ops::Set(kHalfStep - 1)), Ops::Set(~(kStep - 1)));
  const V inRange = Ops::AndNot(Ops::Srai31(v), rounded);
  const V over = Ops::Greater(v, Ops::Set(kTop));
  const V q = Ops::Or(Ops::AndNot(over, inRange), Ops::And(over, Ops::Set(kTop)));
  const V stored = Ops::Add(q, Ops::Equal(q, Ops::Set(0x1000000)));  // 0x1000000 -> top
  const V e = Ops::And(Ops::Sub(v, q), active);
  // Each share is its own product divided by 16, truncated toward zero; the remainder
  // takes what the others leave, so the four add up to the error.
  const V bias = Ops::Srli28(Ops::Srai31(e));
  const V seven = Ops::Srai4(Ops::Add(Ops::Sub(Ops::Slli(e, 3), e), bias));
  five = Ops::Srai4(Ops::Add(Ops::Add(Ops::Slli(e, 2), e), bias));
  three = Ops::Srai4(Ops::Add(Ops::Add(Ops::Slli(e, 1), e), bias));
  rest = Ops::Sub(e, Ops::Add(Ops::Add(five, three), seven));
  ch.carry = seven;
  ch.due1 = Ops::Add(ch.due2, Ops::LaneUp(three));
  ch.due2 = Ops::Add(ch.due3, Ops::LaneUp(five));
  ch.due3 = Ops::LaneUp(rest);
  return stored;
}

// The shares of the block's last lane at its pixel j, into the row below.
template <typename Ops>
inline void ShareDown(DitherCell* next, std::int32_t width, std::int32_t j,
                      const typename Ops::V (&three)[3], const typename Ops::V (&five)[3],
                      const typename Ops::V (&rest)[3]) {
  // The scalar row drops the three share at the left edge and the remainder at the right.
  if (j > 0) {
    next[j - 1].red += Ops::LastLane(three[0]);
    next[j - 1].green += Ops::LastLane(three[1]);
    next[j - 1].blue += Ops::LastLane(three[2]);
  }
  next[j].red += Ops::LastLane(five[0]);
  next[j].green += Ops::LastLane(five[1]);
  next[j].blue += Ops::LastLane(five[2]);
  if (j + 1 < width) {
    next[j + 1].red += Ops::LastLane(rest[0]);
    next[j + 1].green += Ops::LastLane(rest[1]);
    next[j + 1].blue += Ops::LastLane(rest[2]);
  }
}

// The lanes whose pixel lies in their row at step t are first .. last; `inside` when every
// lane is inside its row and short of its last pixel.
struct LaneSpan {
  bool inside;
  int first;
  int last;
};

template <int kLanes>
[[gnu::always_inline]] inline LaneSpan LanesAt(std::int32_t t, std::int32_t width) {
  LaneSpan lanes{t >= 2 * (kLanes - 1) && t < width - 1, 0, kLanes - 1};
  if (lanes.inside) return lanes;
  while (t - 2 * lanes.first >= width)
    ++lanes.first;
  while (t - 2 * lanes.last < 0)
    --lanes.last;
  return lanes;
}

// Inside, each lane reads its pixel's three bytes and the next one, and writes the four
// back, the fourth as it was, so that in place the next pixel's byte is read before it is
// replaced; at the ends, three bytes each.
template <int kLanes>
[[gnu::always_inline]] inline void LoadWords(const LaneSpan& lanes,
                                             const std::uint8_t* const* srcRows, std::int32_t t,
                                             std::int32_t* words) {
  if (lanes.inside) {
    for (int k = 0; k < kLanes; ++k)
      std::memcpy(&words[k], srcRows[k] + 3 * static_cast<std::ptrdiff_t>(t - 2 * k), 4);
    return;
  }
  for (int k = lanes.first; k <= lanes.last; ++k) {
    const std::uint8_t* p = srcRows[k] + 3 * static_cast<std::ptrdiff_t>(t - 2 * k);
    words[k] = p[0] | (p[1] << 8) | (p[2] << 16);
  }
}

template <int kLanes>
[[gnu::always_inline]] inline void StoreWords(const LaneSpan& lanes, std::uint8_t* const* outRows,
                                              std::int32_t t, const std::int32_t* words) {
  if (lanes.inside) {
    for (int k = 0; k < kLanes; ++k)
      std::memcpy(outRows[k] + 3 * static_cast<std::ptrdiff_t>(t - 2 * k), &words[k], 4);
    return;
  }
  for (int k = lanes.first; k <= lanes.last; ++k) {
    std::uint8_t* p = outRows[k] + 3 * static_cast<std::ptrdiff_t>(t - 2 * k);
    p[0] = static_cast<std::uint8_t>(words[k]);
    p[1] = static_cast<std::uint8_t>(words[k] >> 8);
    p[2] = static_cast<std::uint8_t>(words[k] >> 16);
  }
}

// One block of Ops::kLanes rows from row i0. `above` holds the shares that row i0 has
// from the row above it; with `next`, the last row's shares go into it.
template <typename Ops>
void Block(const WavefrontImage& image, std::int32_t i0, const DitherCell* above,
           DitherCell* next) {
  using V = typename Ops::V;
  constexpr int kLanes = Ops::kLanes;
  const std::int32_t width = image.width;
  const std::uint8_t* srcRows[kMaxLanes];
  std::uint8_t* outRows[kMaxLanes];
  for (int k = 0; k < kLanes; ++k) {
    srcRows[k] = image.src + 3 * static_cast<std::ptrdiff_t>(i0 + k) * image.srcStride;
    outRows[k] = image.out + 3 * static_cast<std::ptrdiff_t>(i0 + k) * image.outStride;
  }
  Channel<Ops> ch[3];
  for (Channel<Ops>& c : ch)
    c = {Ops::Zero(), Ops::Zero(), Ops::Zero(), Ops::Zero()};
  const V laneLag = Ops::LaneTimesTwo();
  const V lastColumn = Ops::Set(width - 1);
  const V byteMask = Ops::Set(0xFF);
  const V thirdByte = Ops::Set(0xFF0000);
  const V secondByte = Ops::Set(0xFF00);
  const V fourthByte = Ops::Set(static_cast<std::int32_t>(0xFF000000u));
  alignas(32) std::int32_t words[kMaxLanes] = {};
  const std::int32_t steps = width + 2 * (kLanes - 1);
  for (std::int32_t t = 0; t < steps; ++t) {
    const LaneSpan lanes = LanesAt<kLanes>(t, width);
    LoadWords<kLanes>(lanes, srcRows, t, words);
    const V w = Ops::Load(words);
    V in[3] = {Ops::Slli(Ops::And(w, byteMask), 16), Ops::And(Ops::Slli(w, 8), thirdByte),
               Ops::And(w, thirdByte)};
    if (t < width) {
      in[0] = Ops::Add(in[0], Ops::FirstLane(above[t].red));
      in[1] = Ops::Add(in[1], Ops::FirstLane(above[t].green));
      in[2] = Ops::Add(in[2], Ops::FirstLane(above[t].blue));
    }
    // Lanes whose pixel j = t - 2k lies in 0 .. width - 1.
    const V j = Ops::Sub(Ops::Set(t), laneLag);
    const V active = Ops::AndNot(Ops::Srai31(j), Ops::Not(Ops::Greater(j, lastColumn)));
    V stored[3], three[3], five[3], rest[3];
    for (int c = 0; c < 3; ++c)
      stored[c] = Step<Ops>(ch[c], in[c], active, three[c], five[c], rest[c]);
    const V packed =
        Ops::Or(Ops::Or(Ops::Srli16(stored[0]), Ops::And(Ops::Srli8(stored[1]), secondByte)),
                Ops::Or(Ops::And(stored[2], thirdByte), Ops::And(w, fourthByte)));
    Ops::Store(words, packed);
    StoreWords<kLanes>(lanes, outRows, t, words);
    const std::int32_t jLast = t - 2 * (kLanes - 1);
    if (next != nullptr && jLast >= 0 && jLast < width) {
      ShareDown<Ops>(next, width, jLast, three, five, rest);
    }
  }
}

template <typename Ops>
std::int32_t DitherBlocks(DitherRows& rows, const WavefrontImage& image) {
  constexpr int kLanes = Ops::kLanes;
  const std::int32_t width = image.width;
  if (image.height < kLanes) return 0;
  // The two rows of the storage take turns holding the shares a row has from the row
  // above; the first row has none.
  DitherCell* above = rows.rowA;
  DitherCell* spare = rows.rowB;
  for (std::int32_t j = 0; j < width; ++j)
    above[j] = {0, 0, 0};
  std::int32_t done = 0;
  while (image.height - done >= kLanes) {
    const std::int32_t after = done + kLanes;
    DitherCell* next = after < image.height ? spare : nullptr;
    if (next != nullptr) {
      for (std::int32_t j = 0; j < width; ++j)
        next[j] = {0, 0, 0};
    }
    Block<Ops>(image, done, above, next);
    spare = above;
    above = next;
    done = after;
  }
  // The scalar rows go on from the next row's cells, its source with its shares, in rowA.
  if (done < image.height) {
    const std::uint8_t* p = image.src + 3 * static_cast<std::ptrdiff_t>(done) * image.srcStride;
    for (std::int32_t j = 0; j < width; ++j, p += 3) {
      rows.rowA[j] = {(p[0] << 16) + above[j].red, (p[1] << 16) + above[j].green,
                      (p[2] << 16) + above[j].blue};
    }
  }
  return done;
}

}  // namespace
}  // namespace panomix::dither_wavefront
