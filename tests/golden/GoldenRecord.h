#pragma once

#include <string>

namespace panomix::test {

// What one build of a golden case gave. Folder names are already replaced by "@DIR@".
struct GoldenResult {
  int exitStatus = 0;      // the program's; 0 or 1 for a build through the driver
  std::string cubeSha256;  // "-" when no cube file was written
  std::string log;         // the whole panomix.log
  std::string messages;    // what the program printed on stderr
};

// Writes the result as the case's record in tests/data/golden: a line in builds.tsv,
// <name>.log and <name>.stderr.
bool RecordGoldenResult(const std::string& name, const GoldenResult& result);

// Compares a result with the case's record. `withMessages` compares the program's
// printed messages too (builds through the driver print none).
void ExpectGoldenResult(const std::string& name, const GoldenResult& actual, bool withMessages);

}  // namespace panomix::test
