/*
 * Routes the ending signals to a thread of their own. They are blocked in the calling thread, and
 * threads started later inherit that mask. The new thread takes one with sigwait, clears the
 * unfinished replacing files and runs the last words. It then restores the signal's default
 * action, unblocks it and raises it, so that the process ends by that signal.
 */
#include "platform/Interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <utility>

#include "platform/ReplacingFile.h"
#include "platform/WorkerThread.h"

namespace panomix {
namespace {

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

bool EndCleanlyOnInterrupt(std::function<void()> lastWords) {
  const sigset_t set = EndingSignals();
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return false;
  const bool started = StartDetachedThread([set, lastWords = std::move(lastWords)] {
    int signal = 0;
    // Retries until sigwait has delivered a signal.
    while (sigwait(&set, &signal) != 0) {
    }
    EndReplacingFiles();
    if (lastWords) lastWords();
    // End as the signal would have, so that a shell or a job scheduler sees the cause.
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    // Reached only if raising the signal does not end the process.
    _exit(128 + signal);
  });
  if (!started) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace panomix
