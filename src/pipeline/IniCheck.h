#pragma once

#include <string>
#include <vector>

namespace panomix {

class Profile;
class StatusSink;

// What a look at a cube specifier finds without building it. An error is something the
// build would fail on; a warning is something it would pass over in silence (a key it never
// reads, a sample it skips) that likely makes a result the user did not mean.
enum class FindingSeverity { kWarning, kError };

// How far a check reads the files a specifier names. A full check opens every face and
// sample; a quick one, made before each build, opens no face (a face the build cannot use
// fails the build with its own message) and judges samples by their first bytes.
enum class CheckDepth { kFull, kQuick };

struct Finding {
  FindingSeverity severity = FindingSeverity::kWarning;
  std::string file;     // the cube specifier
  std::string section;  // empty when the finding is about the whole file
  std::string key;      // empty when the finding is about the whole section
  std::string message;  // what is wrong and what to do about it
  // The build warns of this itself as it reads the samples: the warnings shown before a
  // build leave it out, so that nothing is said twice.
  bool buildReportsIt = false;
};

// Checks the cube specifier at `iniPath` as a build would read it: its sections and keys,
// its file sets and samples, its faces and their sizes.
std::vector<Finding> CheckIni(const std::string& iniPath, CheckDepth depth = CheckDepth::kFull);

// The same for a specifier already read; relative paths start from `folder`.
std::vector<Finding> CheckIni(const Profile& ini, const std::string& folder,
                              CheckDepth depth = CheckDepth::kFull);

// The quick check's warnings, each shown through `status`, before a build. Errors are left
// to the build, which reports each in its own words when it reaches it.
void ShowIniWarnings(const std::string& iniPath, StatusSink& status);

// After a failed build: the full check's errors, each shown through `status` as a warning.
// The build's own messages stay as they are (the log keeps them word for word); these
// lines add what to do: the names a key accepts, the face sizes that work.
void ShowIniAdvice(const std::string& iniPath, StatusSink& status);

// A build as BuildDriver makes it, with the check's warnings shown before and its advice
// after a failure.
bool CheckAndBuild(const std::string& iniPath, StatusSink& status, int workers);

// "FILE: [SECTION] KEY: MESSAGE", the parts that are empty left out.
std::string FindingText(const Finding& finding);

// Whether the findings would make a build fail (every warning too when `strict`).
bool FindingsFail(const std::vector<Finding>& findings, bool strict);

// Edit distance of two names, letters compared without case.
std::size_t NameDistance(const std::string& a, const std::string& b);

}  // namespace panomix
