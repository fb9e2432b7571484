/*
 * Builds the one CommandSyntax table for panomix-gui's command line: its usage forms, four options
 * with their argument rules and help texts, the operand, a description and an example. Each
 * option's id is a ProgramOption value, so the enum's order and this table stay in step.
 */
#include "app/ProgramOptions.h"

namespace panomix::app {

CommandSyntax ProgramSyntax() {
  CommandSyntax syntax;
  syntax.program = "panomix-gui";
  syntax.forms = {{"[--screenshot]"}, {"FILE.cub"}, {"--view", "[--cube]", "[--screenshot]"}};
  // Arguments are checked by PathRule or PositiveRule. --cube names kViewOption in needs, so it is
  // only valid together with --view. --version takes no argument and is marked by its OptionRole.
  syntax.options = {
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
  syntax.operands = {"cube file", 0, 1};
  syntax.description =
      "The desktop dialog of panomix: name a cube specifier (INI file), or drop one on the "
      "window, and press Process; the cube file is written next to it.";
  syntax.examples = "example: panomix-gui --view demo/demo.cub --cube 2\n";
  return syntax;
}

}  // namespace panomix::app
