/*
 * Frees a worker's tiling scratch and supplies its buffer: reused when large enough, otherwise
 * freed and replaced, so its contents do not carry over.
 */
#include "pipeline/TilingScratch.h"

#include "foundation/BaseObject.h"

namespace panomix {

void TilingScratch::Release() {
  BaseObject::FreeUnowned(data);
  data = nullptr;
  capacity = 0;
  ditherRows.Release();
  coder.Release();
}

std::uint8_t* TilingScratchFor(TilingScratch& scratch, BaseObject& owner, std::size_t bytes) {
  if (scratch.data != nullptr && scratch.capacity >= bytes) return scratch.data;
  owner.Free(scratch.data);
  scratch.data = static_cast<std::uint8_t*>(owner.Alloc(bytes));
  scratch.capacity = scratch.data != nullptr ? bytes : 0;
  return scratch.data;
}

}  // namespace panomix
