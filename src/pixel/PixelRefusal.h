#pragma once

#include <cstdint>

namespace panomix {

// Why a pixel operation wrote nothing. The operations return 0 or 1; the entry points
// that can refuse for more than one reason also say which one through an optional
// out-parameter.
enum class PixelRefusal : std::int32_t {
  kNone = 0,
  kUnsupportedLayout,  // a layout the operation does not take at all
  kNoConverter,        // both layouts are known, but nothing converts between them
  kNoColorMap,         // palette work without palette tables
  kNoAlphaPlane,       // an 8888 source without its alpha plane
  kBadSize,            // a negative size or level, or a size that does not fit
  kNoMemory,           // working storage could not be allocated
};

// Records the reason when the caller asked for it and returns the 0/1 result.
inline std::int32_t Refuse(PixelRefusal* why, PixelRefusal reason) {
  if (why != nullptr) *why = reason;
  return reason == PixelRefusal::kNone ? 1 : 0;
}

}  // namespace panomix
