#include "app/Panomix.h"
#include "foundation/Memory.h"
#include "platform/ReplacingFile.h"

int main(int argc, char** argv) {
  panomix::KeepLargeBlocksForReuse();
  panomix::InstallTemporaryFileCleanup();
  panomix::app::Panomix app(argc, argv);
  return app.Run();
}
