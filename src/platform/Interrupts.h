#pragma once

#include <functional>

namespace panomix {

// Makes Ctrl-C (SIGINT), SIGTERM and SIGHUP end the program cleanly while it writes cube
// files: the signals are taken by a thread of their own (not by a handler, so that the
// cleanup may lock and free), which removes every unfinished temporary file, lets no new
// one be made, and ends the program by that signal (a shell shows status 128 + its
// number). Files already finished stay as they are. `lastWords`, when given, runs on that
// thread once the unfinished files are gone, just before the end: what the command tells
// the user and its logs. Call it before any other thread is started, as threads inherit
// the blocked signals. False when the thread could not be started (the signals then keep
// their default action).
bool EndCleanlyOnInterrupt(std::function<void()> lastWords = {});

}  // namespace panomix
