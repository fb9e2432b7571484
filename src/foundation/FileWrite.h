#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Field-by-field writers for binary files. Each returns false when the stream took
// fewer bytes than asked.
namespace panomix {

bool WriteBytes(std::FILE* file, const void* data, std::size_t size);
bool WriteLE16(std::FILE* file, std::uint16_t value);
bool WriteLE32(std::FILE* file, std::uint32_t value);
bool WriteLEFloat(std::FILE* file, float value);
bool WriteZeros(std::FILE* file, std::size_t count);

// A stream that takes writes and seeks as a file would, keeping its position and size,
// and stores nothing: it lets a writer run through a file that is never to be written.
// Null when no stream could be made. Closed with std::fclose.
std::FILE* OpenDiscardingStream();

}  // namespace panomix
