#pragma once

#include <cstdio>

namespace panomix {

// Why OpenRegularFile returned null: the errno of the failed call, or kNotRegularFile.
inline constexpr int kNotRegularFile = -1;

// Opens `path` for binary reading only when it is a regular file. A FIFO would block the
// open (and every read) forever, a device may never end and a folder reads as nothing,
// so each is refused before a byte is read. On failure `error` is the errno of the call
// that failed, or kNotRegularFile.
std::FILE* OpenRegularFile(const char* path, int& error);

// The reason for an OpenRegularFile failure, for messages.
const char* OpenFailureText(int error);

}  // namespace panomix
