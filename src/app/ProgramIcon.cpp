#include "app/ProgramIcon.h"

// Resources compiled into a static library register only when asked to, and the macro
// must be used outside any namespace.
static void RegisterProgramResources() {
  Q_INIT_RESOURCE(Panomix);
}

namespace panomix::app {

QIcon ProgramIcon() {
  static const bool registered = (RegisterProgramResources(), true);
  (void)registered;
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) {
    icon.addFile(QStringLiteral(":/icons/cube-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace panomix::app
