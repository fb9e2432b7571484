#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "colormap/ColorMap.h"
#include "platform/ReplacingFile.h"

namespace panomix {
namespace {

constexpr const char* kColorsTextName = "colors.txt";

// Flags of a display palette entry: the display's own reserved colours, and entries
// the program sets for itself.
constexpr std::uint8_t kSystemEntryFlags = 0x40;
constexpr std::uint8_t kReservedEntryFlags = 0x01;
constexpr int kReservedLow = 10;    // entries 0 to 9
constexpr int kReservedHigh = 246;  // entries 246 to 255

int ClampEntry(int index) {
  return std::clamp(index, 0, kPaletteSize);
}

}  // namespace

bool ColorMap::WriteColorLines(std::FILE* out, int begin, int end) const {
  for (int e = ClampEntry(begin); e < ClampEntry(end); ++e) {
    if (std::fprintf(out, "index = %3d red = %5d grn = %5d blu = %5d\n", e, colors[e][0],
                     colors[e][1], colors[e][2]) < 0) {
      return false;
    }
  }
  return true;
}

bool ColorMap::WriteColorsText() const {
  return WriteColorsText(kColorsTextName);
}

bool ColorMap::WriteColorsText(const char* path) const {
  // Under a temporary name until every line reached the disk: a full disk leaves the
  // earlier file (or none), never a cut one.
  ReplacingFile out;
  std::string why;
  if (!out.Open(path, why)) return false;
  if (!WriteColorLines(out.Stream(), 0, count)) {
    const int error = errno;
    out.Discard();
    errno = error;
    return false;
  }
  return out.Commit(why);
}

const PaletteEntry* ColorMap::BuildPaletteEntries() {
  const int begin = UsedBegin();
  const int end = UsedEnd();
  if (first == kReservedMapFirst) {
    GetSystemPaletteEntries(paletteEntries);
    for (int e = 0; e < kPaletteSize; ++e) {
      const bool system = e < kReservedLow || e >= kReservedHigh;
      paletteEntries[e].flags = system ? kSystemEntryFlags : kReservedEntryFlags;
    }
    for (int e = begin; e < end; ++e) {
      paletteEntries[e].red = colors[e][0];
      paletteEntries[e].green = colors[e][1];
      paletteEntries[e].blue = colors[e][2];
    }
  } else {
    for (int e = begin; e < end; ++e) {
      paletteEntries[e] = {colors[e][0], colors[e][1], colors[e][2], kReservedEntryFlags};
    }
    for (int e = end; e < kPaletteSize; ++e) {
      paletteEntries[e] = {255, 255, 255, kReservedEntryFlags};
    }
  }
  return paletteEntries;
}

}  // namespace panomix
