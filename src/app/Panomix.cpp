#include "app/Panomix.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QStringList>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/BuildLaunch.h"
#include "app/CubeViewer.h"
#include "app/Panomdlg.h"
#include "app/ProgramIcon.h"
#include "app/ProgramOptions.h"
#include "pipeline/BuildDriver.h"
#include "platform/Display.h"
#include "platform/ReplacingFile.h"

namespace panomix::app {
namespace {

constexpr int kExposeWaitMs = 5000;

int SaveScreenshot(QWidget& dialog, const QString& file) {
  dialog.show();
  QElapsedTimer waited;
  waited.start();
  while ((dialog.windowHandle() == nullptr || !dialog.windowHandle()->isExposed()) &&
         waited.elapsed() < kExposeWaitMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QApplication::processEvents();
  if (!dialog.grab().save(file, "PNG")) {
    std::fprintf(stderr, "panomix-gui: cannot save the screenshot %s\n",
                 file.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

// The words after the program's name, as the file system spells them.
std::vector<std::string> WordsOf(const QStringList& args) {
  std::vector<std::string> words;
  for (qsizetype i = 1; i < args.size(); ++i)
    words.push_back(QFile::encodeName(args[i]).toStdString());
  return words;
}

QString PathOf(const std::string& word) {
  return QFile::decodeName(QByteArray::fromStdString(word));
}

// Help and version on stdout, a usage error on stderr: the exit code; -1 to go on.
int Answer(const CommandSyntax& syntax, const ParseResult& result) {
  switch (result.outcome) {
    case ParseOutcome::kHelp:
      std::fputs(HelpText(syntax).c_str(), stdout);
      return 0;
    case ParseOutcome::kVersion:
      std::printf("%s %s\n", syntax.program.c_str(), PANOMIX_VERSION);
      return 0;
    case ParseOutcome::kUsageError:
      std::fputs(UsageErrorText(syntax, result.error).c_str(), stderr);
      return 2;
    case ParseOutcome::kRun:
      break;
  }
  return -1;
}

// The toolkit's own options ("-platform NAME") are single-dash words of more than one
// letter; ours are not.
bool HasToolkitOption(std::span<const std::string> words) {
  return std::any_of(words.begin(), words.end(), [](const std::string& word) {
    return word.size() > 2 && word[0] == '-' && word[1] != '-';
  });
}

// The viewer on its own, as panomix view starts it.
int RunViewer(const QString& path, int cube, const QString* shot) {
  CubeViewer viewer;
  QString why;
  if (!viewer.Open(path, cube, why)) {
    std::fprintf(stderr, "panomix-gui: cannot view %s: %s\n", path.toLocal8Bit().constData(),
                 why.toLocal8Bit().constData());
    return 1;
  }
  if (shot != nullptr) return SaveScreenshot(viewer, *shot);
  viewer.show();
  return QApplication::exec();
}

// The desktop opens a cube file by passing its path alone: it is shown in the viewer.
bool IsCubeFileAlone(const ParsedArguments& parsed) {
  return parsed.options.empty() && parsed.operands.size() == 1 &&
         PathOf(parsed.operands.front()).endsWith(QStringLiteral(".cub"), Qt::CaseInsensitive);
}

}  // namespace

Panomix::Panomix(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("panomix"));
  setApplicationVersion(QStringLiteral(PANOMIX_VERSION));
  setWindowIcon(ProgramIcon());
}

int Panomix::Run() {
  const CommandSyntax syntax = ProgramSyntax();
  const std::vector<std::string> words = WordsOf(arguments());
  const ParseResult result = ParseArguments(syntax, words);
  if (const int status = Answer(syntax, result); status >= 0) return status;
  const ParsedArguments& parsed = result.arguments;
  const QString shotPath = PathOf(parsed.Text(kScreenshotOption));
  const QString* shot = parsed.Has(kScreenshotOption) ? &shotPath : nullptr;
  if (parsed.Has(kViewOption)) {
    return RunViewer(PathOf(parsed.Text(kViewOption)),
                     static_cast<int>(parsed.Integer(kCubeOption, kFirstCubeShown)), shot);
  }
  if (IsCubeFileAlone(parsed)) {
    return RunViewer(PathOf(parsed.operands.front()), kFirstCubeShown, nullptr);
  }

  Panomdlg dialog;
  if (shot != nullptr) return SaveScreenshot(dialog, *shot);
  dialog.exec();
  // The dialog's own exit paths end a running build's process already; this covers an
  // application quit that closed the dialog in another way.
  if (BuildInProgress.load() != 0) EndProgramNow();
  return 0;
}

int AnswerWithoutToolkit(int argc, char** argv) {
  const CommandSyntax syntax = ProgramSyntax();
  const std::vector<std::string> words(argv + 1, argv + argc);
  const ParseResult result = ParseArguments(syntax, words);
  // A usage error may be the toolkit's option, which only the toolkit takes away.
  if (result.outcome == ParseOutcome::kUsageError && HasToolkitOption(words)) return -1;
  const int status = Answer(syntax, result);
  if (status >= 0 || HasToolkitOption(words)) return status;
  if (const std::string why = MissingDisplayReason(); !why.empty()) {
    std::fprintf(stderr,
                 "panomix-gui: %s; run it in a desktop session, or use the command line "
                 "without one: panomix build to build, panomix render FILE.cub -o view.png to "
                 "look\n",
                 why.c_str());
    return 1;
  }
  return -1;
}

void EndProgramNow() {
  // The cube file being written is left under its temporary name; take that away too.
  RemoveUnfinishedReplacingFile();
  std::_Exit(0);
}

}  // namespace panomix::app
