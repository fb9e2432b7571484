#pragma once

#include <cstddef>

// The one allocation point of the TGA record and its buffers. It can be replaced (per
// thread) so that tests can make a chosen allocation fail; everything is released with
// std::free whichever function allocated it.
namespace panomix {

using TgaAllocateFunction = void* (*)(std::size_t size);

// Installs `allocate` (null restores std::malloc) and returns the one it replaces.
TgaAllocateFunction SetTgaAllocateFunction(TgaAllocateFunction allocate);

void* TgaAllocate(std::size_t size);

}  // namespace panomix
