#include "foundation/BaseObject.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "foundation/DebugOutput.h"
#include "foundation/Memory.h"

namespace panomix {
namespace {

// Builds on several threads allocate at once: the total is atomic, and the size handed
// from operator new to the constructor belongs to the thread that made the object.
std::atomic<std::uint32_t> totalBytes{0};
// Size of the object that operator new has just allocated, taken over by the next
// BaseObject constructor so the object learns its own size without being told.
thread_local std::uint32_t pendingSize = 0;

// Every counted block carries its size in a header, so Free and operator delete give
// back exactly what was added. The header keeps the payload maximally aligned.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
static_assert(kHeaderSize >= sizeof(std::int32_t));

constexpr std::size_t kMaxBlockSize =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - kHeaderSize;

void* AllocateCounted(std::size_t size) {
  if (size > kMaxBlockSize) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeaderSize));
  if (raw == nullptr) return nullptr;
  PrefaultLargeBlock(raw, size + kHeaderSize);
  *reinterpret_cast<std::int32_t*>(raw) = static_cast<std::int32_t>(size);
  return raw + kHeaderSize;
}

unsigned char* HeaderOf(void* block) {
  return static_cast<unsigned char*>(block) - kHeaderSize;
}

std::int32_t BlockSize(void* block) {
  return *reinterpret_cast<std::int32_t*>(HeaderOf(block));
}

// The counts are signed 32-bit; add with two's-complement wrap rather than overflow.
void AddTo(std::int32_t& counter, std::int64_t delta) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) +
                                      static_cast<std::uint32_t>(delta));
}

void AddToTotal(std::int64_t delta) {
  totalBytes.fetch_add(static_cast<std::uint32_t>(delta), std::memory_order_relaxed);
}

}  // namespace

void* BaseObject::operator new(std::size_t size) noexcept {
  void* block = AllocateCounted(size);
  if (block == nullptr) return nullptr;
  AddToTotal(static_cast<std::int64_t>(size));
  pendingSize = static_cast<std::uint32_t>(size);
  return block;
}

void BaseObject::operator delete(void* block) noexcept {
  if (block == nullptr) return;
  AddToTotal(-BlockSize(block));
  std::free(HeaderOf(block));
}

BaseObject::BaseObject() : refCount_(1), size_(0) {
  if (pendingSize != 0) {
    size_ = static_cast<std::int32_t>(pendingSize);
    pendingSize = 0;
  }
}

BaseObject::~BaseObject() {
  if (refCount_ > 0) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "WARNING: BaseObject was deleted without Release()! (Cnt: %d) Loc: %p, Size: "
                  "%ld bytes.\n",
                  static_cast<int>(refCount_), static_cast<void*>(this), static_cast<long>(size_));
    DebugOutput(text);
  }
}

std::uint32_t BaseObject::AddRef() {
  return ++refCount_;
}

std::uint32_t BaseObject::Release() {
  if (refCount_ == 0) return 0;
  if (--refCount_ == 0) {
    delete this;
    return 0;
  }
  return refCount_;
}

std::uint32_t BaseObject::GetRefCount() const {
  return refCount_;
}

std::int32_t BaseObject::GetTotalBytes() {
  return static_cast<std::int32_t>(totalBytes.load(std::memory_order_relaxed));
}

void* BaseObject::Alloc(std::size_t size) {
  void* block = AllocateCounted(size);
  if (block == nullptr) return nullptr;
  AddToTotal(static_cast<std::int64_t>(size));
  AddTo(size_, static_cast<std::int64_t>(size));
  return block;
}

void BaseObject::FreeUnowned(void* block) {
  if (block == nullptr) return;
  AddToTotal(-BlockSize(block));
  std::free(HeaderOf(block));
}

void BaseObject::Free(void* block) {
  if (block == nullptr) return;
  const std::int32_t size = BlockSize(block);
  AddToTotal(-size);
  AddTo(size_, -size);
  std::free(HeaderOf(block));
}

}  // namespace panomix
