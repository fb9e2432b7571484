#include "app/ProgramOptions.h"

namespace panomix::app {

CommandSpec ProgramSpec() {
  CommandSpec spec;
  spec.program = "panomix-gui";
  spec.forms = {{"[--screenshot]"}, {"FILE.cub"}, {"--view", "[--cube]", "[--screenshot]"}};
  spec.options = {
      {.id = kViewOption,
       .longName = "--view",
       .argument = "FILE.cub",
       .help = "open the cube viewer on the file instead of the dialog",
       .rule = PathRule(),
       .noun = "cube file"},
      {.id = kCubeOption,
       .longName = "--cube",
       .argument = "N",
       .help = "with --view, the cube to show first (default 1)",
       .rule = PositiveRule(),
       .noun = "a cube number",
       .needs = kViewOption},
      {.id = kScreenshotOption,
       .longName = "--screenshot",
       .argument = "FILE",
       .help = "show the window, save a picture of it as FILE (PNG) and exit",
       .rule = PathRule(),
       .noun = "picture file"},
      {.id = kVersionOption,
       .longName = "--version",
       .help = "the program's version",
       .role = OptionRole::kVersion},
  };
  spec.operands = {"cube file", 0, 1};
  spec.description =
      "The desktop dialog of panomix: name a cube specifier (INI file), or drop one on the "
      "window, and press Process; the cube file is written next to it.";
  spec.examples = "example: panomix-gui --view demo/demo.cub --cube 2\n";
  return spec;
}

}  // namespace panomix::app
