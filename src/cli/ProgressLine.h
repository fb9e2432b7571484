#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

// The one line at the bottom of a terminal that says how far long work has come: percent,
// what it is working on, the time since the command started and an estimate of the rest.
// It is rewritten in place, so it exists only where a person watches: on a terminal, and
// never when the stream is a file or a pipe (whose bytes stay what they were without it).
namespace panomix::cli {

// The text of the line: "[ 42%] Building Cube_1... 3.1 s, about 4.2 s left", cut to
// `columns` - 1 characters so that it never wraps. `fraction` is of the work named `what`,
// which began `workSeconds` ago; no estimate until 1% of it is done.
std::string ProgressText(double fraction, const std::string& what, double elapsedSeconds,
                         double workSeconds, int columns);

class ProgressLine {
 public:
  // A line on `stream` when `wanted` and the stream is a terminal; otherwise every call
  // but PrintAbove does nothing, and PrintAbove writes its line as it is.
  ProgressLine(std::FILE* stream, bool wanted);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  bool Active() const { return active_; }
  // A new piece of work, `fraction` of it done already; shown at once.
  void Begin(const std::string& what, double fraction = 0);
  // How far the current piece of work has come, from 0 to 1. From any thread; the line is
  // redrawn at most ten times a second.
  void Update(double fraction);
  // Names the work anew and says how far it has come, shown at once; the estimate still
  // counts from Begin (e.g. "3 of 8 INIs built").
  void Show(const std::string& what, double fraction);
  // Writes `text` and a newline above the line, which is drawn again below it.
  void PrintAbove(const std::string& text);
  // Writes printf's text for `format` to the stream (lines of its own, with their
  // newlines), above the line when it is shown.
  [[gnu::format(printf, 2, 3)]] void Printf(const char* format, ...);
  // Takes the line away, e.g. before other output or at the end.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  void DrawLocked(Clock::time_point now);
  void ClearLocked();

  std::FILE* stream_;
  bool active_ = false;
  std::mutex mutex_;
  Clock::time_point start_;
  Clock::time_point workStart_;
  Clock::time_point drawn_;
  std::string what_;
  double fraction_ = 0;
  bool shown_ = false;  // the line is on the screen
};

}  // namespace panomix::cli
