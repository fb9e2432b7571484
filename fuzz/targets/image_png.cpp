// The PNG decoder over arbitrary bytes, into a new record and into the same one handed back.
#include <cstddef>
#include <cstdint>

#include "../ImageFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  panomix::fuzz::FuzzDecoder(panomix::DecodePng, data, size);
  return 0;
}
