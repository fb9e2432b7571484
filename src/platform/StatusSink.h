#pragma once

#include <string>

namespace panomix {

// Where a build's reports go: the status line and the error box. The command line
// prints; the dialog shows them in its window. Both calls come from the build's
// worker thread.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // Replaces the status line with `text` and has it repainted.
  virtual void SetStatusText(const std::string& text) = 0;
  // Puts `text` in the status line and shows it as an error (the error box); returns
  // only when the user has dismissed it.
  virtual void ShowErrorAndWait(const std::string& text) = 0;
  // The reason behind the error that follows. The status line shows it until the error
  // replaces it; front ends without an error box may show it as part of the error.
  virtual void ShowErrorReason(const std::string& text) { SetStatusText(text); }
  // Something the user should know that does not stop the build (a sample skipped, a key
  // nobody reads). Never part of the progress log, whose lines stay as they are.
  virtual void ShowWarning(const std::string& text) { (void)text; }
  // How many of the current cube's tiles are made, for a progress bar. May come from any
  // of the build's workers.
  virtual void ShowTileProgress(int made, int total) {
    (void)made;
    (void)total;
  }
};

}  // namespace panomix
