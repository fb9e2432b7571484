#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pipeline/IniRules.h"

namespace panomix {

class Profile;
class StatusSink;
struct SharedLog;

// How far a check reads the files a specifier names. A full check opens every face and
// sample; a quick one, made before each build, opens no face (a face the build cannot use
// fails the build with its own message) and judges samples by their first bytes.
enum class CheckDepth { kFull, kQuick };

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
// after a failure; `sharedLog` as BuildDriver takes it.
bool CheckAndBuild(const std::string& iniPath, StatusSink& status, int workers,
                   SharedLog* sharedLog = nullptr);

// At most a screenful of findings of one kind are shown; the rest are counted.
inline constexpr std::size_t kShownOfAKind = 20;

// The findings as lines of FindingText, after "error: " or "warning: " when
// `withSeverity`: of each kind at most kShownOfAKind, followed by "... and N more such
// warnings" for the rest of that kind.
std::vector<std::string> FindingLines(const std::vector<Finding>& findings, bool withSeverity);

// "FILE: [SECTION] KEY: MESSAGE", the parts that are empty left out.
std::string FindingText(const Finding& finding);

// Whether the findings would make a build fail (every warning too when `strict`).
bool FindingsFail(const std::vector<Finding>& findings, bool strict);

}  // namespace panomix
