// Any bytes as a profile (INI) file. Parsing and every lookup must stay within the text;
// section names come trimmed and within one line. For inputs whose first byte is 0x01
// the file is also written to disk and a key set in it, which must then read back as
// set, whatever the file held around it (only those few: writing a file costs a
// hundred parses).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../FuzzScratch.h"
#include "foundation/Text.h"
#include "platform/Profile.h"

namespace {

constexpr std::size_t kSectionsLookedUp = 32;

using panomix::fuzz::Check;

// One scratch file for the whole process, removed when it ends.
char scratchName[64];

const std::string& ScratchFile() {
  static const std::string path = [] {
    panomix::fuzz::NameScratch(scratchName, "ini");
    const int fd = ::mkstemp(scratchName);
    Check(fd >= 0);
    ::close(fd);
    std::atexit([] { ::unlink(scratchName); });
    return std::string(scratchName);
  }();
  return path;
}

bool IsUtf16(std::string_view text) {
  return text.size() >= 2 &&
         ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
}

void CheckKeySetReadsBack(const std::string& text) {
  const std::string& path = ScratchFile();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(text.data(), 1, text.size(), file) == text.size());
  std::fclose(file);
  Check(panomix::ProfileWriteString("Fuzz", "Key", "set value", path));
  Check(panomix::ProfileGetString("fuzz", "KEY", "missing", path) == "set value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace panomix;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Profile profile;
  profile.Parse(text);
  Check(profile.Loaded());
  std::size_t looked = 0;
  for (std::string_view name : profile.SectionNames()) {
    Check(name.find('\n') == std::string_view::npos);
    Check(name == TrimBlanks(name));
    if (looked++ >= kSectionsLookedUp) continue;
    const std::string value = profile.GetString(name, "Format", "none");
    Check(value.find('\n') == std::string::npos);
    profile.GetInt(name, "TotalCubes", 0);
  }
  // Profiles are written back as the bytes they are; UTF-16 text is only ever read.
  if (size > 0 && data[0] == 0x01 && !IsUtf16(text)) CheckKeySetReadsBack(text);
  return 0;
}
