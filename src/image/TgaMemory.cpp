/*
 * Sends every TGA allocation through a per-thread function pointer, std::malloc by default;
 * TgaAllocate also hands each block to PrefaultLargeBlock, TgaAllocateUntouched does not.
 */
#include "image/TgaMemory.h"

#include <cstdlib>

#include "foundation/Memory.h"

namespace panomix {
namespace {

void* AllocateFromHeap(std::size_t size) {
  return std::malloc(size);
}

// thread_local, so an override set on one thread never reaches another's loads.
thread_local TgaAllocateFunction currentAllocate = AllocateFromHeap;

}  // namespace

TgaAllocateFunction SetTgaAllocateFunction(TgaAllocateFunction allocate) {
  const TgaAllocateFunction previous = currentAllocate;
  currentAllocate = allocate ? allocate : AllocateFromHeap;
  return previous;
}

void* TgaAllocate(std::size_t size) {
  void* block = currentAllocate(size);
  PrefaultLargeBlock(block, size);
  return block;
}

void* TgaAllocateUntouched(std::size_t size) {
  return currentAllocate(size);
}

}  // namespace panomix
