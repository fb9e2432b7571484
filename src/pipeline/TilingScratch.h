#pragma once

#include <cstddef>
#include <cstdint>

#include "compress/Lzw.h"
#include "pixel/Dither.h"

namespace panomix {

class BaseObject;

// A worker's scratch for the tiling of a build, shared by every cube of the build: the
// buffer holds a reduced tile and the compressed form of a converted tile; the dither
// rows and the LZW coder are the worker's kernels with their state. Each grows to the
// largest need and is then reused until the build gives it back.
struct TilingScratch {
  TilingScratch() = default;
  TilingScratch(const TilingScratch&) = delete;
  TilingScratch& operator=(const TilingScratch&) = delete;
  ~TilingScratch() { Release(); }

  // Gives the buffer, the rows and the coder's tables back (counted blocks are freed
  // through BaseObject's accounting).
  void Release();

  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
  DitherRows ditherRows;
  LzwCoder coder;
};

// The scratch buffer with room for `bytes`, grown through `owner`'s counted allocator
// when it is smaller (the old block is given back through `owner` too). Null when it
// cannot be grown; the scratch is then recorded as missing.
std::uint8_t* TilingScratchFor(TilingScratch& scratch, BaseObject& owner, std::size_t bytes);

}  // namespace panomix
