#pragma once

#include <QApplication>

namespace panomix::app {

// The application object: shows the main dialog modally and ends when it closes, or with
// --view the cube viewer on one file (what panomix view starts). Its options are the
// table of ProgramOptions.h.
class Panomix final : public QApplication {
  Q_OBJECT

 public:
  Panomix(int& argc, char** argv);

  // Returns the program's exit code.
  int Run();
};

// --help, --version and usage errors, answered before any window system is needed (so
// without a display too): the exit code, or -1 when the arguments ask for something else
// or may hold the toolkit's own options.
int AnswerWithoutToolkit(int argc, char** argv);

// Ends the process at once with exit code 0, without running static destructors or
// exit handlers: the way out while a build's worker thread is still running.
[[noreturn]] void EndProgramNow();

}  // namespace panomix::app
