#pragma once

#include <cstddef>

// The one allocation point of the TGA record and its buffers. It can be replaced (per
// thread) so that tests can make a chosen allocation fail; everything is released with
// std::free whichever function allocated it.
namespace panomix {

using TgaAllocateFunction = void* (*)(std::size_t size);

// Installs `allocate` (null restores std::malloc) and returns the one it replaces.
TgaAllocateFunction SetTgaAllocateFunction(TgaAllocateFunction allocate);

// A large block comes with its pages faulted in at once (PrefaultLargeBlock): the planes the
// TGA reader and the projection fill whole, at once.
void* TgaAllocate(std::size_t size);

// As TgaAllocate, but no page is touched before it is written: the planes of a decoder,
// which a forged header may make far larger than the rows the file really holds. The
// system then gives the plane memory only as its rows arrive.
void* TgaAllocateUntouched(std::size_t size);

}  // namespace panomix
