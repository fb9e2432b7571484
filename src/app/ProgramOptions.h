#pragma once

#include "foundation/Options.h"

// The command line of panomix-gui, one table for the words read before the toolkit starts
// and after it has taken its own options.
namespace panomix::app {

enum ProgramOption { kViewOption, kCubeOption, kScreenshotOption, kVersionOption };

CommandSyntax ProgramSyntax();

}  // namespace panomix::app
