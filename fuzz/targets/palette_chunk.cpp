// Reads the input as a palette chunk. Whatever it holds, the reader must stay within its
// tables; a chunk it reads completely must describe entries within the palette, and
// must read back the same after it is written again, compressed and raw.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colormap/ColorMap.h"
#include "pixel/ColorKey.h"

namespace {

using panomix::ColorMap;
using panomix::FromPaletteChunk;
using panomix::PaletteChunkStatus;

void Require(bool condition) {
  if (!condition) std::abort();
}

ColorMap* ReadChunk(std::FILE* stream) {
  ColorMap* map = new ColorMap(stream, FromPaletteChunk{});
  Require(map != nullptr);
  return map;
}

// Every cell but the key's, which a second read gives to the entry behind the first
// read's entries.
bool SameTablesBesidesKey(const ColorMap& a, const ColorMap& b) {
  for (int cell = 0; cell < panomix::kInverse555Size; ++cell) {
    if (cell != static_cast<int>(panomix::kKey555) && a.inverse555[cell] != b.inverse555[cell]) {
      return false;
    }
  }
  for (int cell = 0; cell < panomix::kInverse565Size; ++cell) {
    if (cell != static_cast<int>(panomix::kKey565) && a.inverse565[cell] != b.inverse565[cell]) {
      return false;
    }
  }
  return true;
}

void RequireRoundTrip(ColorMap& map, int compress) {
  char* written = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&written, &length);
  if (out == nullptr) return;
  Require(map.WriteChunk(out, compress) == 1);
  Require(std::fclose(out) == 0);
  std::FILE* in = fmemopen(written, length, "rb");
  Require(in != nullptr);
  ColorMap* again = ReadChunk(in);
  std::fclose(in);
  std::free(written);
  Require(again->ChunkStatus() == PaletteChunkStatus::kComplete);
  Require(again->first == map.first);
  Require(std::memcmp(again->colors, map.colors, 3 * std::size_t(map.UsedEnd())) == 0);
  Require(SameTablesBesidesKey(map, *again));
  again->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen wants a writable buffer of at least one byte.
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  if (stream == nullptr) return 0;
  ColorMap* map = ReadChunk(stream);
  std::fclose(stream);

  if (map->ChunkStatus() == PaletteChunkStatus::kComplete) {
    Require(map->first >= 0 && map->count >= 0 && map->first + map->count <= panomix::kPaletteSize);
    Require(map->UsedBegin() == map->first && map->UsedEnd() == map->first + map->count);
    RequireRoundTrip(*map, 1);
    RequireRoundTrip(*map, 0);
  }
  map->Release();
  return 0;
}
