#pragma once

namespace panomix {

// Where a stage of a build reports how far it has come. The build hands each stage the
// reporter of that build; the stage never reaches for a log of its own.
class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  // One line of progress, e.g. "Adding To ColorMap samples\one.tga...".
  virtual void ReportProgress(const char* text) = 0;
  // Something the user should know that does not stop the build, such as a sample
  // skipped. Never a line of the progress log.
  virtual void ReportWarning(const char* text) { (void)text; }
  // `made` of the `total` tiles of the cube being built are done. Called from the
  // workers, in any order; never a line of the progress log.
  virtual void ReportTilesMade(int made, int total) {
    (void)made;
    (void)total;
  }
};

}  // namespace panomix
