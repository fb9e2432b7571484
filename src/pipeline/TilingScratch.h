#pragma once

#include <cstddef>
#include <cstdint>

namespace panomix {

class BaseObject;

// The scratch buffer of a build's tiling, shared by every cube of the build: it holds a
// reduced tile and the compressed form of a converted tile. It grows to the largest
// need and is then reused until the build gives it back.
struct TilingScratch {
  TilingScratch() = default;
  TilingScratch(const TilingScratch&) = delete;
  TilingScratch& operator=(const TilingScratch&) = delete;
  ~TilingScratch() { Release(); }

  // Gives the buffer back (counted blocks are freed through BaseObject's accounting).
  void Release();

  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
};

// The scratch buffer with room for `bytes`, grown through `owner`'s counted allocator
// when it is smaller (the old block is given back through `owner` too). Null when it
// cannot be grown; the scratch is then recorded as missing.
std::uint8_t* TilingScratchFor(TilingScratch& scratch, BaseObject& owner, std::size_t bytes);

}  // namespace panomix
