// Input: the expected length as 2 little-endian bytes, then the stream. Whatever the
// stream, the decoder must stay within it and the output; a stream it accepts must
// expand to exactly the expected length, and those bytes must survive another round.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compress/Lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t length = data[0] | (static_cast<std::uint32_t>(data[1]) << 8);
  // Exact sizes, so that the sanitiser sees any access past the stream or the output.
  const std::vector<std::uint8_t> stream(data + 2, data + size);
  std::vector<std::uint8_t> out(length);
  const panomix::LzwDecodeResult result =
      panomix::LzwDecode(out.data(), stream.data(), length, stream.size());
  if (result.written > length) std::abort();
  if (!result.Ok()) return 0;
  if (result.written != length) std::abort();

  std::vector<std::uint8_t> encoded(length);
  const std::uint32_t encodedSize = panomix::LzwEncode(out.data(), encoded.data(), length);
  if (encodedSize == length) {
    if (length != 0 && std::memcmp(encoded.data(), out.data(), length) != 0) std::abort();
    return 0;
  }
  std::vector<std::uint8_t> again(length);
  const panomix::LzwDecodeResult second =
      panomix::LzwDecode(again.data(), encoded.data(), length, encodedSize);
  if (!second.Ok() || again != out) std::abort();
  return 0;
}
