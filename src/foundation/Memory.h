#pragma once

#include <cstddef>

namespace panomix {

// Asks the system to provide all pages of a large fresh block at once. Touching a fresh
// page one at a time costs a fault each, which on some machines (virtual ones above all)
// costs more than the work done on the page; a block that is reused, or small, is left
// as it is. Nothing changes if the system cannot do it.
void PrefaultLargeBlock(void* block, std::size_t size);

// Lets the heap keep large freed blocks for reuse instead of handing them back to the
// system at once: a build frees and allocates face-sized blocks over and over, and each
// fresh block costs its faults again. Called once at program start.
void KeepLargeBlocksForReuse();

}  // namespace panomix
