#include "app/Panomix.h"

int main(int argc, char** argv) {
  panomix::app::Panomix app(argc, argv);
  return app.Run();
}
