#pragma once

#include <cstddef>
#include <utility>

namespace panomix {

// One counted reference to a BaseObject (or any type with AddRef and Release). A Ref made
// from a pointer takes over the reference that `new` or a builder handed out; copies add
// one, and the last Ref to go releases the object.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : object_(adopted) {}
  Ref(const Ref& other) : object_(other.object_) {
    if (object_ != nullptr) object_->AddRef();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { reset(); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  friend bool operator==(const Ref& ref, std::nullptr_t) { return ref.object_ == nullptr; }

  // Hands the reference to the caller, who releases it.
  T* release() { return std::exchange(object_, nullptr); }
  // Releases the reference held, then takes over `adopted`.
  void reset(T* adopted = nullptr) {
    if (T* old = std::exchange(object_, adopted)) old->Release();
  }

 private:
  T* object_ = nullptr;
};

}  // namespace panomix
