#include "pipeline/TilingScratch.h"

#include "foundation/BaseObject.h"

namespace panomix {
namespace {

TilingScratch& Scratch() {
  static TilingScratch scratch;
  return scratch;
}

}  // namespace

const TilingScratch& CurrentTilingScratch() {
  return Scratch();
}

std::uint8_t* TilingScratchFor(BaseObject& owner, std::size_t bytes) {
  TilingScratch& scratch = Scratch();
  if (scratch.data != nullptr && scratch.capacity >= bytes) return scratch.data;
  owner.Free(scratch.data);
  scratch.data = static_cast<std::uint8_t*>(owner.Alloc(bytes));
  scratch.capacity = scratch.data != nullptr ? bytes : 0;
  return scratch.data;
}

}  // namespace panomix
