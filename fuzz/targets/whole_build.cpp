// Fuzzed bytes as the pictures of a whole build: a palette sample and six faces, built
// through the real pipeline into a cube file in a scratch folder of this process. A build
// may refuse, but one that succeeds must have written a cube file its reader finds
// nothing wrong with.
//
// Input: a byte choosing the storage format (its high bit asks for a second cube, whose
// section is missing), a byte giving NumberOfColors, then the sample, then up to six
// faces, each after the separator "FACE"; a face not given is the last one given (the
// sample when none is).
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../FuzzScratch.h"
#include "cubefile/CubeFileReader.h"
#include "image/ImageLoad.h"
#include "image/Tga.h"
#include "pipeline/BuildDriver.h"
#include "pixel/PixelFormat.h"

namespace {

// Pictures with more pixels only slow the fuzzer down.
constexpr std::int64_t kLargestPicture = 512 * 512;
constexpr std::string_view kSeparator = "FACE";
constexpr int kFaces = 6;

using panomix::fuzz::Check;

// One scratch folder for the whole process, removed when it ends.
char scratchName[64];

const std::string& ScratchFolder() {
  static const std::string path = [] {
    panomix::fuzz::NameScratch(scratchName, "build");
    Check(::mkdtemp(scratchName) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchName, ignored);
    });
    return std::string(scratchName);
  }();
  return path;
}

// True for bytes this build may read: a TGA of a bounded size, or bytes no loader takes.
bool SmallEnough(std::string_view bytes) {
  const std::span<const std::uint8_t> head(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  const panomix::ImageFormat format = panomix::DetectImageFormat(head);
  if (format == panomix::ImageFormat::kUnknown) return true;
  if (format != panomix::ImageFormat::kTga) return false;
  std::istringstream stream{std::string(bytes)};
  panomix::TgaImage* header = panomix::TgaReadHeader(stream, nullptr);
  if (header == nullptr) return true;
  const std::int64_t pixels = std::int64_t{header->width} * header->height;
  panomix::TgaFree(header);
  return pixels <= kLargestPicture;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  std::fclose(file);
}

std::string FormatName(std::uint8_t choice) {
  std::vector<const char*> names;
  for (panomix::CubeFormat code = 0; code < 32; ++code) {
    if (const char* name = panomix::CubeFormatName(code)) names.push_back(name);
  }
  return names[choice % names.size()];
}

std::string IniText(std::uint8_t formatChoice, std::uint8_t colors) {
  std::string ini = std::string("[General]\nTotalCubes=") + (formatChoice & 0x80 ? "2" : "1") +
                    "\n[Palette_1]\nNumberOfColors=" + std::to_string(colors) +
                    "\nTotalFileSets=1\nFileSet_1=sample*.tga\n[Cube_1]\nBasenameTGA=face*.tga\n"
                    "Format=" +
                    FormatName(formatChoice & 0x7F) + "\n";
  for (int face = 1; face <= kFaces; ++face) {
    ini += "Face" + std::to_string(face) +
           "Resolution=64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64\n";
  }
  return ini;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace panomix;
  if (size < 2) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = rest.find(kSeparator, from);
    parts.push_back(rest.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos || parts.size() == 1 + kFaces) break;
    from = at + kSeparator.size();
  }
  for (std::string_view part : parts) {
    if (!SmallEnough(part)) return 0;
  }
  const std::string& folder = ScratchFolder();
  WriteBytes(folder + "/sample1.tga", parts[0]);
  for (int face = 1; face <= kFaces; ++face) {
    const std::size_t part = std::min<std::size_t>(face, parts.size() - 1);
    WriteBytes(folder + "/face" + std::to_string(face) + ".tga", parts[part]);
  }
  const std::string ini = folder + "/cubes.ini";
  WriteBytes(ini, IniText(data[0], data[1]));
  std::filesystem::remove(folder + "/cubes.cub");

  if (!BuildDriver(ini, nullptr, DefaultBuildSteps(), 1)) return 0;
  CubeFileReader reader;
  Check(reader.ReadFile(folder + "/cubes.cub"));
  Check(reader.Valid());
  return 0;
}
