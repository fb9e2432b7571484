/*
 * Draws one status line on a terminal stream and redraws it in place. Every public call that
 * touches the shared name, fraction and times takes the mutex first, and the two Locked helpers
 * expect it to be held already. Begin restarts the work clock that the estimate counts from, while
 * Update redraws at most every 100 ms unless the work is done. PrintAbove and Printf erase the
 * line, write their text and draw the line again only if it was showing. An inactive line skips
 * all of this, but PrintAbove and Printf still write their text.
 */
#include "cli/ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace panomix::cli {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kDefaultColumns = 80;
// Back to the line's start and erase to its end.
constexpr const char* kEraseLine = "\r\x1b[K";

// Under a minute this gives tenths of a second. Longer spans are rounded to whole seconds as m:ss
// or h:mm:ss, so 125.4 s gives "2:05" and 3725 s gives "1:02:05".
std::string Duration(double seconds) {
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    const long whole = std::lround(seconds);
    if (whole < 3600) {
      std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    } else {
      std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                    whole % 60);
    }
  }
  return text;
}

// Falls back to 80 columns when the ioctl fails, as it does when the stream is not a terminal, or
// when it reports a width of 0.
int TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

double Seconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

}  // namespace

// The percent is truncated, so 0.999 shows as " 99%". The rest is work time scaled by what
// remains: at fraction 0.25 after 2 s of work, 2 × 0.75 / 0.25 gives "about 6.0 s left".
std::string ProgressText(double fraction, const std::string& what, double elapsedSeconds,
                         double workSeconds, int columns) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  char percent[16];
  std::snprintf(percent, sizeof percent, "[%3d%%] ", static_cast<int>(fraction * 100));
  std::string text = percent + what + " " + Duration(elapsedSeconds);
  // Below 1% there is no estimate, so a fraction of 0 never divides by zero and a tiny fraction
  // never produces a huge estimate. At 100% nothing is left to estimate.
  if (fraction >= 0.01 && fraction < 1) {
    text += ", about " + Duration(workSeconds * (1 - fraction) / fraction) + " left";
  }
  // Keeps at least one character even when columns is 1 or less.
  const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 1));
  if (text.size() > room) text.resize(room);
  return text;
}

// Both clocks start now, so an Update before any Begin still measures from construction.
ProgressLine::ProgressLine(std::FILE* stream, bool wanted)
    : stream_(stream),
      active_(wanted && isatty(fileno(stream)) == 1),
      start_(Clock::now()),
      workStart_(start_) {}

void ProgressLine::Begin(const std::string& what, double fraction) {
  if (!active_) return;
  std::lock_guard lock(mutex_);
  what_ = what;
  fraction_ = fraction;
  workStart_ = Clock::now();
  DrawLocked(workStart_);
}

void ProgressLine::Update(double fraction) {
  if (!active_) return;
  std::lock_guard lock(mutex_);
  fraction_ = fraction;
  const Clock::time_point now = Clock::now();
  // A finished piece of work is always drawn, so 100% shows even if the last draw was under 100 ms
  // ago.
  if (now - drawn_ >= kRedrawEvery || fraction >= 1) DrawLocked(now);
}

void ProgressLine::Show(const std::string& what, double fraction) {
  if (!active_) return;
  std::lock_guard lock(mutex_);
  what_ = what;
  fraction_ = fraction;
  DrawLocked(Clock::now());
}

void ProgressLine::PrintAbove(const std::string& text) {
  if (!active_) {
    std::fprintf(stream_, "%s\n", text.c_str());
    std::fflush(stream_);
    return;
  }
  std::lock_guard lock(mutex_);
  // Read before ClearLocked, which resets shown_. Otherwise a line that was showing would never be
  // drawn again.
  const bool wasShown = shown_;
  ClearLocked();
  std::fprintf(stream_, "%s\n", text.c_str());
  if (wasShown) DrawLocked(Clock::now());
  std::fflush(stream_);
}

// va_start runs before the branch, so both paths must reach va_end. The inactive path does not
// flush, unlike PrintAbove.
void ProgressLine::Printf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  if (!active_) {
    std::vfprintf(stream_, format, arguments);
    va_end(arguments);
    return;
  }
  std::lock_guard lock(mutex_);
  const bool wasShown = shown_;
  ClearLocked();
  std::vfprintf(stream_, format, arguments);
  va_end(arguments);
  if (wasShown) DrawLocked(Clock::now());
  std::fflush(stream_);
}

void ProgressLine::Clear() {
  if (!active_) return;
  std::lock_guard lock(mutex_);
  ClearLocked();
  std::fflush(stream_);
}

void ProgressLine::DrawLocked(Clock::time_point now) {
  const std::string text = ProgressText(fraction_, what_, Seconds(now - start_),
                                        Seconds(now - workStart_), TerminalColumns(stream_));
  std::fprintf(stream_, "%s%s", kEraseLine, text.c_str());
  std::fflush(stream_);
  drawn_ = now;
  shown_ = true;
}

void ProgressLine::ClearLocked() {
  // Erasing only a line that is on screen keeps repeated clears from writing anything.
  if (!shown_) return;
  std::fputs(kEraseLine, stream_);
  shown_ = false;
}

}  // namespace panomix::cli
