#pragma once

#include <string>

namespace panomix {

class StatusSink;

// The build's reports: each line goes to the log file "panomix.log" (when open) and to
// the status line; errors also to the error box. Process-wide; one build at a time.

// Closes a log left open by an earlier build and opens `path` for writing, truncated.
bool OpenProgressLog(const std::string& path);
void CloseProgressLog();
bool ProgressLogIsOpen();

// The status line and error box of the build that runs now (may be null).
void SetProgressStatusSink(StatusSink* sink);

// Logs `text` as one line (flushed at once) and shows it in the status line.
void ReportProgress(const char* text);

// Logs `text`, the reason for an error about to be reported, and shows it as such.
void ReportErrorReason(const char* text);

// Logs `text`, then closes the log (later reports of the build reach only the status
// line and error boxes), shows it in the status line and in the error box, and returns
// when the error box has been closed.
void ReportError(const char* text);

}  // namespace panomix
