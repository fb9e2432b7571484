#include "foundation/FileWrite.h"

#include "foundation/Endian.h"

namespace panomix {

bool WriteBytes(std::FILE* file, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool WriteLE16(std::FILE* file, std::uint16_t value) {
  std::uint8_t bytes[2];
  StoreLE16(bytes, value);
  return WriteBytes(file, bytes, sizeof bytes);
}

bool WriteLE32(std::FILE* file, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLE32(bytes, value);
  return WriteBytes(file, bytes, sizeof bytes);
}

bool WriteLEFloat(std::FILE* file, float value) {
  std::uint8_t bytes[4];
  StoreLEFloat(bytes, value);
  return WriteBytes(file, bytes, sizeof bytes);
}

bool WriteZeros(std::FILE* file, std::size_t count) {
  static const std::uint8_t kZeros[4096] = {};
  while (count > 0) {
    const std::size_t chunk = count < sizeof kZeros ? count : sizeof kZeros;
    if (!WriteBytes(file, kZeros, chunk)) return false;
    count -= chunk;
  }
  return true;
}

}  // namespace panomix
