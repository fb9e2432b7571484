// Prints the option tables of a program as DescribeTable writes them, one table after
// another, for the tests that hold the man pages and the shell completion against them.
//   option-table panomix|panomix-gui
#include <cstdio>
#include <string_view>

#include "cli/CommandLine.h"
#ifdef PANOMIX_WITH_DIALOG
#include "app/ProgramOptions.h"
#endif

int main(int argc, char** argv) {
  const std::string_view program = argc == 2 ? argv[1] : "";
  if (program == "panomix") {
    std::fputs(panomix::DescribeTable(panomix::cli::ProgramSyntax()).c_str(), stdout);
    for (const panomix::cli::Command& command : panomix::cli::AllCommands())
      std::fputs(panomix::DescribeTable(command.syntax()).c_str(), stdout);
    return 0;
  }
#ifdef PANOMIX_WITH_DIALOG
  if (program == "panomix-gui") {
    std::fputs(panomix::DescribeTable(panomix::app::ProgramSyntax()).c_str(), stdout);
    return 0;
  }
#endif
  std::fputs("usage: option-table panomix|panomix-gui\n", stderr);
  return 2;
}
