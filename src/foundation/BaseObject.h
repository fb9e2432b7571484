#pragma once

#include <cstddef>
#include <cstdint>

namespace panomix {

// Reference-counted base of the long-lived heap objects. Besides the count it keeps
// track of heap bytes: a process-wide total, and per object the bytes of its own
// allocation plus every block taken through its Alloc and not yet given back.
//
// An object's own count and size are not locked: it is created, shared and released on
// one thread at a time (its build's thread). The process-wide total is atomic, so that
// builds on several threads keep it right.
class BaseObject {
 public:
  // Allocation through the class counts the object's own bytes. Returns null instead
  // of throwing, so a failed `new` yields a null object and no construction.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  BaseObject();
  BaseObject(const BaseObject&) = delete;
  BaseObject& operator=(const BaseObject&) = delete;
  virtual ~BaseObject();

  virtual std::uint32_t AddRef();
  // Deletes the object when the last reference goes; returns the remaining count.
  virtual std::uint32_t Release();
  virtual std::uint32_t GetRefCount() const;

  std::int32_t GetSize() const { return size_; }
  static std::int32_t GetTotalBytes();

  // Counted heap blocks: Alloc adds the block's bytes to this object and to the total;
  // Free subtracts the block's own size, whichever object allocated it.
  void* Alloc(std::size_t size);
  void Free(void* block);
  // Gives back a counted block that no object answers for any more: only the total
  // goes down.
  static void FreeUnowned(void* block);

 private:
  std::uint32_t refCount_;
  std::int32_t size_;
};

}  // namespace panomix
