#pragma once

#include <cstddef>
#include <cstdint>

namespace panomix {

class BaseObject;

// The one scratch buffer of the tiling, shared by every cube of every build: it holds a
// reduced tile and the compressed form of a converted tile. It grows to the largest need
// and is then reused; it is never shrunk or given back while the program runs.
struct TilingScratch {
  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
};

const TilingScratch& CurrentTilingScratch();

// The scratch buffer with room for `bytes`, grown through `owner`'s counted allocator
// when it is smaller (the old block is given back through `owner` too). Null when it
// cannot be grown; the scratch is then recorded as missing.
std::uint8_t* TilingScratchFor(BaseObject& owner, std::size_t bytes);

}  // namespace panomix
