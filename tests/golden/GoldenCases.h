#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace panomix::test {

// One picture a golden case writes before its build: a deterministic pattern of
// gradients, stripes and colour-key blocks, different for every seed.
struct GoldenPicture {
  std::string path;  // relative to the case's folder
  int width = 0;
  int height = 0;
  int bits = 24;  // 16 or 24
  int seed = 0;
};

// A build whose cube file, log and exit status are frozen in tests/data/golden.
struct GoldenCase {
  std::string name;
  std::vector<GoldenPicture> pictures;
  std::string ini;  // written as <name>.ini; empty: no INI file
  // A build from panoramas with no INI: the words after `build -j N`, the cube file
  // named <name>.cub in the case's folder.
  std::vector<std::string> photoArguments;
};

// Test output names a case rather than dumping its bytes.
inline void PrintTo(const GoldenCase& golden, std::ostream* out) {
  *out << golden.name;
}

const std::vector<GoldenCase>& GoldenCases();
// The builds of panoramas named on the command line; every other case builds an INI.
const std::vector<GoldenCase>& GoldenPhotoCases();

// Writes the case's pictures and INI file into `folder` (which must exist); false when a
// file could not be written.
bool WriteGoldenCase(const GoldenCase& golden, const std::string& folder);

// The case's INI path inside `folder`.
std::string GoldenIniPath(const GoldenCase& golden, const std::string& folder);

// `text` with every occurrence of `folder` replaced by "@DIR@", so that logs and
// messages compare across temporary folders.
std::string WithoutFolder(std::string text, const std::string& folder);

}  // namespace panomix::test
