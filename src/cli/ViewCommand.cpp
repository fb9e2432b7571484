#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/CubeFileArgument.h"
#include "cubefile/CubeFileReader.h"
#include "platform/FileSystem.h"

namespace panomix::cli {
namespace {

constexpr const char* kViewUsage =
    "usage: panomix view FILE.cub [--cube N]\n"
    "Opens the cube viewer of the desktop program panomix-gui on one cube of the file: drag\n"
    "or use the arrow keys to look around, the wheel or + and - to zoom, Page Up and Page\n"
    "Down to change the cube, Home to look ahead again.\n"
    "  --cube N   the cube to show first (default 1)\n"
    "example: panomix view demo/demo.cub --cube 2\n";

// The desktop program next to this one, for a build folder or an installed pair;
// otherwise the name alone, for a search of PATH.
std::string ViewerProgram() {
  std::vector<char> self(4096);
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length > 0) {
    std::string path(self.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      std::string sibling = path.substr(0, slash + 1) + "panomix-gui";
      if (::access(sibling.c_str(), X_OK) == 0) return sibling;
    }
  }
  return "panomix-gui";
}

bool IsCubeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::atoi(text.c_str()) >= 1;
}

}  // namespace

int RunViewCommand(const Arguments& args) {
  std::string input;
  std::string cube = "1";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kViewUsage, stdout);
      return kExitOk;
    } else if (arg == "--cube" && i + 1 < args.size() && IsCubeNumber(args[i + 1])) {
      cube = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "panomix view: bad or unknown option %s\n%s", arg.c_str(), kViewUsage);
      return kExitUsage;
    } else if (input.empty()) {
      input = arg;
    } else {
      std::fprintf(stderr, "panomix view: one cube file at a time\n%s", kViewUsage);
      return kExitUsage;
    }
  }
  if (input.empty()) {
    std::fprintf(stderr, "panomix view: no cube file given\n%s", kViewUsage);
    return kExitUsage;
  }
  // A file that cannot be read at all is refused here, with the reader's reason, before
  // a window (and a display) is needed.
  if (!OpensAsCubeFile("view", input)) return kExitFailed;
  CubeFileReader reader;
  if (!reader.ReadFile(input)) {
    std::fprintf(stderr, "panomix view: cannot view %s: %s\n", input.c_str(),
                 reader.Problems().empty() ? "unreadable" : reader.Problems().front().text.c_str());
    return kExitFailed;
  }
  if (reader.Cubes().empty()) {
    std::fprintf(stderr, "panomix view: cannot view %s: no cube of the file can be read: %s\n",
                 input.c_str(),
                 reader.Problems().empty() ? "unreadable" : reader.Problems().front().text.c_str());
    return kExitFailed;
  }
  if (reader.FindCube(std::atoi(cube.c_str())) == nullptr) {
    std::fprintf(stderr,
                 "panomix view: %s has no readable cube %s (its cube table lists %zu); choose "
                 "another with --cube\n",
                 input.c_str(), cube.c_str(), reader.CubeOffsets().size());
    return kExitFailed;
  }
  const std::string program = ViewerProgram();
  std::vector<std::string> words = {program, "--view", input, "--cube", cube};
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execvp(program.c_str(), argv.data());
  std::fprintf(stderr,
               "panomix view: cannot start %s: %s; install the desktop program panomix-gui "
               "next to panomix or on PATH, or write a view with panomix render\n",
               program.c_str(), SystemErrorText(errno).c_str());
  return kExitFailed;
}

}  // namespace panomix::cli
