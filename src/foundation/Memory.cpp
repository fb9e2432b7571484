#include "foundation/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace panomix {
namespace {

constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
// Linux 5.14 and later; older kernels refuse it with EINVAL, which is harmless.
constexpr int kPopulateWrite = 23;

// Blocks below this come from the heap and stay there when freed; the heap keeps up to
// the second figure of free memory at its end.
constexpr int kHeapBlockLimit = 128 << 20;
constexpr int kKeptFreeMemory = 256 << 20;

}  // namespace

void KeepLargeBlocksForReuse() {
  ::mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}

void PrefaultLargeBlock(void* block, std::size_t size) {
  if (block == nullptr || size < kLargeBlock) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);
}

}  // namespace panomix
