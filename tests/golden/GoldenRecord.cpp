/*
 * Keeps each golden case's recorded result in tests/data/golden: one row of name, exit status and
 * cube digest in builds.tsv, plus a .log and a .stderr file per case. Recording rereads the table,
 * replaces one row and rewrites it whole; comparing reads the table and the files afresh on each
 * call.
 */
#include "golden/GoldenRecord.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "support/TestSupport.h"

namespace panomix::test {
namespace {

struct TableLine {
  int exitStatus = 0;
  std::string cubeSha256;
};

std::string GoldenPath(const std::string& name) {
  return TestDataPath("golden/" + name);
}

// Blank and # lines are skipped; for a repeated name, the last line wins.
std::map<std::string, TableLine> ReadTable() {
  std::map<std::string, TableLine> table;
  std::istringstream in(ReadFileText(GoldenPath("builds.tsv")));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    TableLine entry;
    fields >> name >> entry.exitStatus >> entry.cubeSha256;
    table[name] = entry;
  }
  return table;
}

std::string TableText(const std::map<std::string, TableLine>& table) {
  // std::map orders the rows by name, so the same records always give the same file.
  std::string text = "# case\texit status\tSHA-256 of the cube file (- when none is written)\n";
  for (const auto& [name, entry] : table) {
    text += name + "\t" + std::to_string(entry.exitStatus) + "\t" + entry.cubeSha256 + "\n";
  }
  return text;
}

}  // namespace

bool RecordGoldenResult(const std::string& name, const GoldenResult& result) {
  // Cases may run in parallel processes; each rereads the table just before rewriting it,
  // so record with one process (ctest -j1) or run the test binary alone.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  // The read, the change of one row and the write all happen under the lock, so two threads of one
  // process never lose each other's row.
  std::map<std::string, TableLine> table = ReadTable();
  table[name] = {result.exitStatus, result.cubeSha256};
  WriteFile(GoldenPath("builds.tsv"), TableText(table));
  WriteFile(GoldenPath(name + ".log"), result.log);
  WriteFile(GoldenPath(name + ".stderr"), result.messages);
  return true;
}

void ExpectGoldenResult(const std::string& name, const GoldenResult& actual, bool withMessages) {
  SCOPED_TRACE(name);
  const std::map<std::string, TableLine> table = ReadTable();
  const auto found = table.find(name);
  // ASSERT_NE returns from the function when there is no row, which skips the file comparisons.
  ASSERT_NE(found, table.end()) << "no record of " << name << " in tests/data/golden/builds.tsv";
  EXPECT_EQ(actual.cubeSha256, found->second.cubeSha256);
  if (withMessages) {
    EXPECT_EQ(actual.exitStatus, found->second.exitStatus);
  } else {
    // Driver builds give only 0 or 1, so here only success is compared against failure.
    EXPECT_EQ(actual.exitStatus == 0, found->second.exitStatus == 0);
  }
  EXPECT_EQ(actual.log, ReadFileText(GoldenPath(name + ".log")));
  if (withMessages) {
    EXPECT_EQ(actual.messages, ReadFileText(GoldenPath(name + ".stderr")));
  }
}

}  // namespace panomix::test
