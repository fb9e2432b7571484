/*
 * Calls the two process-wide setup functions, then hands every argument after the program name to
 * RunProgram and returns its status.
 */
#include "cli/CommandLine.h"
#include "foundation/Memory.h"
#include "platform/ReplacingFile.h"

int main(int argc, char** argv) {
  panomix::KeepLargeBlocksForReuse();
  panomix::InstallTemporaryFileCleanup();
  return panomix::cli::RunProgram(panomix::cli::Arguments(argv + 1, argv + argc));
}
