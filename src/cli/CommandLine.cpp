#include "cli/CommandLine.h"

#include <cstdio>

namespace panomix::cli {
namespace {

constexpr Command kCommands[] = {
    {BuildCommandSpec, RunBuildCommand},     {CheckCommandSpec, RunCheckCommand},
    {DemoCommandSpec, RunDemoCommand},       {InspectCommandSpec, RunInspectCommand},
    {ExtractCommandSpec, RunExtractCommand}, {FacesCommandSpec, RunFacesCommand},
    {RenderCommandSpec, RunRenderCommand},   {ViewCommandSpec, RunViewCommand},
    {WebCommandSpec, RunWebCommand},         {PaletteCommandSpec, RunPaletteCommand},
};

constexpr const char* kProgram = "panomix";

enum ProgramOption { kVersion };

int PrintProgramHelp() {
  std::fputs(ProgramHelp().c_str(), stdout);
  return kExitOk;
}

// One of the program's own options, given as its first word.
int RunProgramOption(const CommandSpec& program, const std::string& word) {
  const ParseResult result = ParseArguments(program, std::span<const std::string>(&word, 1));
  switch (result.outcome) {
    case ParseOutcome::kHelp:
      return PrintProgramHelp();
    case ParseOutcome::kVersion:
      std::printf("%s %s\n", program.program.c_str(), PANOMIX_VERSION);
      return kExitOk;
    case ParseOutcome::kUsageError:
      return UsageError(program, result.error);
    case ParseOutcome::kRun:
      break;
  }
  return UsageError(program, "unknown command '" + word + "'");
}

}  // namespace

CommandSpec CommandNamed(std::string command, std::string summary) {
  CommandSpec spec;
  spec.program = kProgram;
  spec.command = std::move(command);
  spec.summary = std::move(summary);
  return spec;
}

std::span<const Command> AllCommands() {
  return kCommands;
}

CommandSpec ProgramSpec() {
  CommandSpec spec;
  spec.program = kProgram;
  spec.description =
      "Turns 360-degree photos, or cube specifiers (INI files naming six face images or a "
      "panorama per cube), into cube files.";
  spec.options = {{.id = kVersion,
                   .longName = "--version",
                   .help = "the program's version",
                   .role = OptionRole::kVersion}};
  spec.operands = {"command", 0, 0};
  return spec;
}

std::string ProgramHelp() {
  std::vector<CommandSpec> commands;
  for (const Command& command : kCommands)
    commands.push_back(command.spec());
  return ProgramHelpText(ProgramSpec(), commands);
}

int RunProgram(const Arguments& words) {
  const CommandSpec program = ProgramSpec();
  if (words.empty()) return UsageError(program, "no command given");
  const std::string& first = words.front();
  if (first == "help") return PrintProgramHelp();
  if (first.size() > 1 && first[0] == '-') return RunProgramOption(program, first);
  for (const Command& command : kCommands) {
    if (command.spec().command == first)
      return command.run(Arguments(words.begin() + 1, words.end()));
  }
  return UsageError(program, "unknown command '" + first + "'");
}

std::optional<int> ReadCommandLine(const CommandSpec& spec, const Arguments& args,
                                   ParsedArguments& parsed) {
  ParseResult result = ParseArguments(spec, args);
  switch (result.outcome) {
    case ParseOutcome::kRun:
      parsed = std::move(result.arguments);
      return std::nullopt;
    case ParseOutcome::kHelp:
    case ParseOutcome::kVersion:
      std::fputs(HelpText(spec).c_str(), stdout);
      return kExitOk;
    case ParseOutcome::kUsageError:
      break;
  }
  return UsageError(spec, result.error);
}

int UsageError(const CommandSpec& spec, const std::string& line) {
  std::fputs(UsageErrorText(spec, line).c_str(), stderr);
  return kExitUsage;
}

}  // namespace panomix::cli
