/*
 * Dispatches on the program's first word. help and the program's own options are handled here; any
 * other word is looked up among the commands in kCommands, and the remaining words go to that
 * command's run. Each command reads its words through ReadCommandLine, which either prints its
 * help or usage error and returns an exit status, or fills ParsedArguments so the command can go
 * on.
 */
#include "cli/CommandLine.h"

#include <cstdio>

namespace panomix::cli {
namespace {

// The order here is the order of panomix --help and of the name lookup in RunProgram. Each entry
// pairs a syntax builder with its runner.
constexpr Command kCommands[] = {
    {BuildCommandSyntax, RunBuildCommand},     {CheckCommandSyntax, RunCheckCommand},
    {DemoCommandSyntax, RunDemoCommand},       {InspectCommandSyntax, RunInspectCommand},
    {ExtractCommandSyntax, RunExtractCommand}, {FacesCommandSyntax, RunFacesCommand},
    {RenderCommandSyntax, RunRenderCommand},   {ViewCommandSyntax, RunViewCommand},
    {WebCommandSyntax, RunWebCommand},         {PaletteCommandSyntax, RunPaletteCommand},
};

constexpr const char* kProgram = "panomix";

enum ProgramOption { kVersion };

int PrintProgramHelp() {
  std::fputs(ProgramHelp().c_str(), stdout);
  return kExitOk;
}

// One of the program's own options, given as its first word.
int RunProgramOption(const CommandSyntax& program, const std::string& word) {
  // The word is parsed alone against the program's syntax, so --help and --version are recognised
  // by the shared parser.
  const ParseResult result = ParseArguments(program, std::span<const std::string>(&word, 1));
  switch (result.outcome) {
    case ParseOutcome::kHelp:
      return PrintProgramHelp();
    case ParseOutcome::kVersion:
      std::printf("%s %s\n", program.program.c_str(), PANOMIX_VERSION);
      return kExitOk;
    case ParseOutcome::kUsageError:
      return UsageError(program, result.error);
    // A word that parses without being --help or --version is no command either, so it falls
    // through to the unknown-command error.
    case ParseOutcome::kRun:
      break;
  }
  return UsageError(program, "unknown command '" + word + "'");
}

}  // namespace

CommandSyntax CommandNamed(std::string command, std::string summary) {
  CommandSyntax syntax;
  syntax.program = kProgram;
  syntax.command = std::move(command);
  syntax.summary = std::move(summary);
  return syntax;
}

std::span<const Command> AllCommands() {
  return kCommands;
}

CommandSyntax ProgramSyntax() {
  CommandSyntax syntax;
  syntax.program = kProgram;
  syntax.description =
      "Turns 360-degree photos, or cube specifiers (INI files naming six face images or a "
      "panorama per cube), into cube files.";
  syntax.options = {{.id = kVersion,
                     .longName = "--version",
                     .help = "the program's version",
                     .role = OptionRole::kVersion}};
  syntax.operands = {"command", 0, 0};
  return syntax;
}

std::string ProgramHelp() {
  std::vector<CommandSyntax> commands;
  for (const Command& command : kCommands)
    commands.push_back(command.syntax());
  return ProgramHelpText(ProgramSyntax(), commands);
}

int RunProgram(const Arguments& words) {
  const CommandSyntax program = ProgramSyntax();
  if (words.empty()) return UsageError(program, "no command given");
  const std::string& first = words.front();
  if (first == "help") return PrintProgramHelp();
  // A lone "-" is not taken for an option; it is looked up as a command name, which fails.
  if (first.size() > 1 && first[0] == '-') return RunProgramOption(program, first);
  for (const Command& command : kCommands) {
    // The command name itself is dropped, so the command sees only the words after it.
    if (command.syntax().command == first)
      return command.run(Arguments(words.begin() + 1, words.end()));
  }
  return UsageError(program, "unknown command '" + first + "'");
}

std::optional<int> ReadCommandLine(const CommandSyntax& syntax, const Arguments& args,
                                   ParsedArguments& parsed) {
  ParseResult result = ParseArguments(syntax, args);
  switch (result.outcome) {
    case ParseOutcome::kRun:
      parsed = std::move(result.arguments);
      return std::nullopt;
    case ParseOutcome::kHelp:
    // At the command level, --version prints the command's help, the same as --help.
    case ParseOutcome::kVersion:
      std::fputs(HelpText(syntax).c_str(), stdout);
      return kExitOk;
    case ParseOutcome::kUsageError:
      break;
  }
  return UsageError(syntax, result.error);
}

int UsageError(const CommandSyntax& syntax, const std::string& line) {
  std::fputs(UsageErrorText(syntax, line).c_str(), stderr);
  return kExitUsage;
}

}  // namespace panomix::cli
