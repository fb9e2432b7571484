#pragma once

#include <cstdint>

#include "pixel/PixelFormat.h"

namespace panomix {

// A rectangle of pixels in someone else's buffer. The stride counts pixels of the layout,
// so row y starts at data + y * stride * LayoutBytesPerPixel(layout).
struct ConstPixelView {
  const void* data = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  PixelLayout layout = kLayoutNone;
};

// The writable form of ConstPixelView.
struct PixelView {
  void* data = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  PixelLayout layout = kLayoutNone;
};

}  // namespace panomix
