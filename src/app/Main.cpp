/*
 * Answers help, version, usage and missing-display cases before the toolkit starts, otherwise runs
 * the application.
 */
#include "app/Panomix.h"
#include "foundation/Memory.h"
#include "platform/ReplacingFile.h"

int main(int argc, char** argv) {
  // -1 means carry on and start the toolkit; any other status is the exit code.
  if (const int status = panomix::app::AnswerWithoutToolkit(argc, argv); status >= 0) return status;
  panomix::KeepLargeBlocksForReuse();
  panomix::InstallTemporaryFileCleanup();
  panomix::app::Panomix app(argc, argv);
  return app.Run();
}
