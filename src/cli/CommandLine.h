#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/Commands.h"
#include "foundation/Options.h"

// The program's command line: its commands, its own options and the one way each command
// reads its words and reports a usage error.
namespace panomix::cli {

struct Command {
  CommandSyntax (*syntax)();
  int (*run)(const Arguments& args);
};

// A command's table as its rows are added: the program's name, the command's and the line
// that panomix --help gives it.
CommandSyntax CommandNamed(std::string command, std::string summary);

// Every command, in the order panomix --help lists them.
std::span<const Command> AllCommands();

// The program's own options: --help and --version.
CommandSyntax ProgramSyntax();
// panomix --help.
std::string ProgramHelp();

// The whole command line after the program's name: a command and its words, or one of the
// program's own options. The exit status.
int RunProgram(const Arguments& words);

// Reads a command's words by its table. When the command ends here, its --help printed on
// stdout or the usage error on stderr, the exit status; otherwise nothing, with `parsed`
// filled in.
std::optional<int> ReadCommandLine(const CommandSyntax& syntax, const Arguments& args,
                                   ParsedArguments& parsed);

// Prints the usage error `line` of the command, and how to see its help; kExitUsage.
int UsageError(const CommandSyntax& syntax, const std::string& line);

}  // namespace panomix::cli
