#pragma once

namespace panomix {

// Makes Ctrl-C (SIGINT), SIGTERM and SIGHUP end the program cleanly while it writes cube
// files: the signals are taken by a thread of their own (not by a handler, so that the
// cleanup may lock and free), which removes every unfinished temporary file, lets no new
// one be made, and ends the program by that signal (a shell shows status 128 + its
// number). Files already finished stay as they are. Call it before any other thread is
// started, as threads inherit the blocked signals. False when the thread could not be
// started (the signals then keep their default action).
bool EndCleanlyOnInterrupt();

}  // namespace panomix
