#pragma once

#include <QIcon>

namespace panomix::app {

// The program's icon, a shaded cube, at every size the resources hold.
QIcon ProgramIcon();

}  // namespace panomix::app
