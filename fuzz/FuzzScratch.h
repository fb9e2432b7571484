#pragma once

// Scratch space on the file system for fuzz targets that must go through files: one name
// per process, in memory where there is a tmpfs for it, since every write of a profile or
// a cube file syncs it to disk, which on a disk would cost more than the rest together.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace panomix::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// A template for mkstemp or mkdtemp in `name`. The name is a plain array so that it
// outlives every static string, and a removal at exit can still use it.
inline void NameScratch(char (&name)[64], const char* what) {
  const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::snprintf(name, sizeof name, "%s/panomix-fuzz-%s-XXXXXX", folder, what);
}

}  // namespace panomix::fuzz
