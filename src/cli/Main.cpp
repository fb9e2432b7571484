#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli/Commands.h"
#include "foundation/Memory.h"
#include "platform/ReplacingFile.h"

namespace {

using panomix::cli::Arguments;

struct Command {
  const char* name;
  int (*run)(const Arguments&);
  const char* usage;    // the words after "panomix"
  const char* summary;  // what it does
};

constexpr Command kCommands[] = {
    {"build", panomix::cli::RunBuildCommand, "build [-q] [-j N] [--shard K/N] INI... | PANO...",
     "build the cube file of each cube specifier, or one of panoramas"},
    {"check", panomix::cli::RunCheckCommand, "check [--strict] INI...",
     "find what a build of each INI would fail on or pass over, without building"},
    {"demo", panomix::cli::RunDemoCommand, "demo DIR", "write a demo panorama and its INI file"},
    {"inspect", panomix::cli::RunInspectCommand, "inspect FILE.cub [--json]",
     "summarise a cube file and check it"},
    {"extract", panomix::cli::RunExtractCommand,
     "extract FILE.cub -o DIR [--format F] [--equirect]",
     "write its faces and cube sheets as pictures"},
    {"faces", panomix::cli::RunFacesCommand, "faces PANO -o DIR [--size N] [--yaw DEG]",
     "project a 360-degree panorama onto six faces"},
    {"render", panomix::cli::RunRenderCommand, "render FILE.cub -o VIEW.png [--cube N] [OPTIONS]",
     "write the view from a cube's centre as a picture"},
    {"view", panomix::cli::RunViewCommand, "view FILE.cub [--cube N]",
     "look around inside a cube in the desktop viewer"},
    {"palette", panomix::cli::RunPaletteCommand,
     "palette FILE.cub [--riff OUT.pal] [--text OUT.txt]", "print or export its palette"},
};

void PrintUsage(std::FILE* to) {
  std::fputs(
      "usage: panomix COMMAND [ARGS]\n"
      "Turns cube specifiers (INI files naming six TGA faces per cube) into cube files.\n\n"
      "commands:\n",
      to);
  for (const Command& command : kCommands) {
    std::fprintf(to, "  %-52s %s\n", command.usage, command.summary);
  }
  std::fputs(
      "\n  --help     this text; COMMAND --help for a command's options\n"
      "  --version  the program's version\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  panomix::KeepLargeBlocksForReuse();
  panomix::InstallTemporaryFileCleanup();
  if (argc < 2) {
    PrintUsage(stderr);
    return panomix::cli::kExitUsage;
  }
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintUsage(stdout);
    return panomix::cli::kExitOk;
  }
  if (first == "--version") {
    std::printf("panomix %s\n", PANOMIX_VERSION);
    return panomix::cli::kExitOk;
  }
  for (const Command& command : kCommands) {
    if (first == command.name) return command.run(Arguments(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "panomix: unknown command '%s'\n\n", argv[1]);
  PrintUsage(stderr);
  return panomix::cli::kExitUsage;
}
