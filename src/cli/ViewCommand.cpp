/*
 * Checks a cube file and one of its cubes, then hands the process over to the desktop viewer.
 * RunViewCommand parses the command line against ViewCommandSyntax. It refuses an unreadable file,
 * a file with no readable cube, an unknown cube number or a missing display, each with its own
 * message and kExitFailed. Only then does it replace itself with the viewer through execvp,
 * passing --view FILE --cube N. ViewerProgram prefers the viewer beside the running executable and
 * otherwise gives the bare name for a PATH search.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CubeFileArgument.h"
#include "cubefile/CubeFileReader.h"
#include "platform/Display.h"
#include "platform/FileSystem.h"

namespace panomix::cli {
namespace {

enum ViewOption { kCube };

// The desktop program next to this one, for a build folder or an installed pair;
// otherwise the name alone, for a search of PATH.
std::string ViewerProgram() {
  std::vector<char> self(4096);
  // readlink writes no terminating NUL, so the path is built from the returned length; on failure
  // it returns -1 and the sibling search is skipped.
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length > 0) {
    std::string path(self.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      // The slash is kept, so /opt/bin/panomix gives /opt/bin/panomix-gui.
      std::string sibling = path.substr(0, slash + 1) + "panomix-gui";
      // Only a sibling this process may execute is taken; otherwise execvp searches PATH for the
      // bare name.
      if (::access(sibling.c_str(), X_OK) == 0) return sibling;
    }
  }
  return "panomix-gui";
}

}  // namespace

CommandSyntax ViewCommandSyntax() {
  CommandSyntax syntax = CommandNamed("view", "look around inside a cube in the desktop viewer");
  syntax.forms = {{"FILE.cub", "[--cube]"}};
  syntax.options = {{.id = kCube,
                     .longName = "--cube",
                     .argument = "N",
                     .help = "the cube to show first (default 1)",
                     .rule = PositiveRule(),
                     .noun = "a cube number"}};
  syntax.operands = {"cube file", 1, 1};
  syntax.description =
      "Opens the cube viewer of the desktop program panomix-gui on one cube of the file: drag "
      "or use the arrow keys to look around, the wheel or + and - to zoom, Page Up and Page "
      "Down to change the cube, Home to look ahead again.";
  syntax.examples = "example: panomix view demo/demo.cub --cube 2\n";
  return syntax;
}

int RunViewCommand(const Arguments& args) {
  const CommandSyntax syntax = ViewCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const std::string input = parsed.operands.front();
  // Without --cube the first cube is shown.
  const int cubeNumber = static_cast<int>(parsed.Integer(kCube, 1));
  const std::string cube = std::to_string(cubeNumber);
  // A file that cannot be read at all is refused here, with the reader's reason, before
  // a window (and a display) is needed.
  if (!OpensAsCubeFile("view", input)) return kExitFailed;
  CubeFileReader reader;
  if (!reader.ReadFile(input)) {
    std::fprintf(stderr, "panomix view: cannot view %s: %s\n", input.c_str(),
                 reader.Problems().empty() ? "unreadable" : reader.Problems().front().text.c_str());
    return kExitFailed;
  }
  // ReadFile can succeed on a damaged file whose cubes all failed; the first listed problem is
  // then the reason given.
  if (reader.Cubes().empty()) {
    std::fprintf(stderr, "panomix view: cannot view %s: no cube of the file can be read: %s\n",
                 input.c_str(),
                 reader.Problems().empty() ? "unreadable" : reader.Problems().front().text.c_str());
    return kExitFailed;
  }
  if (reader.FindCube(cubeNumber) == nullptr) {
    std::fprintf(stderr,
                 "panomix view: %s has no readable cube %s (its cube table lists %zu); choose "
                 "another with --cube\n",
                 input.c_str(), cube.c_str(), reader.CubeOffsets().size());
    return kExitFailed;
  }
  // The display is checked after the file, so a bad file is reported the same way with or without
  // a desktop session.
  if (const std::string why = MissingDisplayReason(); !why.empty()) {
    std::fprintf(stderr,
                 "panomix view: %s; in a desktop session it opens a window, and without one "
                 "panomix render %s -o view.png --cube %s writes the view as a picture\n",
                 why.c_str(), input.c_str(), cube.c_str());
    return kExitFailed;
  }
  const std::string program = ViewerProgram();
  // argv points into these strings' buffers, so words must outlive execvp; the array ends with
  // nullptr as execvp requires.
  std::vector<std::string> words = {program, "--view", input, "--cube", cube};
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  // Buffered stdio output would be lost when execvp replaces the process image, so every stream is
  // flushed first.
  std::fflush(nullptr);
  ::execvp(program.c_str(), argv.data());
  // Reached only when execvp failed, since on success it never returns.
  std::fprintf(stderr,
               "panomix view: cannot start %s: %s; install the desktop program panomix-gui "
               "next to panomix or on PATH, or write a view with panomix render\n",
               program.c_str(), SystemErrorText(errno).c_str());
  return kExitFailed;
}

}  // namespace panomix::cli
