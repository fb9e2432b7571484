#include "app/Panomix.h"
#include "foundation/Memory.h"

int main(int argc, char** argv) {
  panomix::KeepLargeBlocksForReuse();
  panomix::app::Panomix app(argc, argv);
  return app.Run();
}
