#pragma once

namespace panomix {

// Where a stage of a build reports how far it has come. The build hands each stage the
// reporter of that build; the stage never reaches for a log of its own.
class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  // One line of progress, e.g. "Adding To ColorMap samples\one.tga...".
  virtual void ReportProgress(const char* text) = 0;
};

}  // namespace panomix
