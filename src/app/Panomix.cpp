#include "app/Panomix.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/CubeViewer.h"
#include "app/Panomdlg.h"
#include "app/ProgramIcon.h"
#include "pipeline/BuildDriver.h"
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

constexpr const char* kUsage =
    "usage: panomix-gui [--screenshot FILE]\n"
    "       panomix-gui FILE.cub\n"
    "       panomix-gui --view FILE.cub [--cube N] [--screenshot FILE]\n"
    "       panomix-gui --help | --version\n";

constexpr const char* kHelp =
    "The desktop dialog of panomix: name a cube specifier (INI file), or drop one on the\n"
    "window, and press Process; the cube file is written next to it.\n"
    "  --view FILE.cub      open the cube viewer on the file instead of the dialog\n"
    "  --cube N             with --view, the cube to show first (default 1)\n"
    "  --screenshot FILE    show the window, save a picture of it as FILE (PNG) and exit\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "example: panomix-gui --view demo/demo.cub --cube 2\n";

// The value after `option`: empty when the option is absent, null when it has none.
const QString* OptionValue(const QStringList& args, const char* option, bool& missing) {
  const qsizetype at = args.indexOf(QString::fromLatin1(option));
  if (at < 0) return nullptr;
  if (at + 1 >= args.size()) {
    missing = true;
    return nullptr;
  }
  return &args[at + 1];
}

// The viewer on its own, as panomix view starts it.
int RunViewer(const QString& path, const QString* cubeText, const QString* shot) {
  bool numeric = true;
  const int cube = cubeText != nullptr ? cubeText->toInt(&numeric) : 1;
  if (!numeric || cube < 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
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

}  // namespace

Panomix::Panomix(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("panomix"));
  setApplicationVersion(QStringLiteral(PANOMIX_VERSION));
  setWindowIcon(ProgramIcon());
}

int Panomix::Run() {
  const QStringList args = arguments();
  bool missing = false;
  const QString* shot = OptionValue(args, "--screenshot", missing);
  const QString* view = OptionValue(args, "--view", missing);
  const QString* cube = OptionValue(args, "--cube", missing);
  if (missing || (cube != nullptr && view == nullptr)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (view != nullptr) return RunViewer(*view, cube, shot);
  // The desktop opens a cube file by passing its path alone: show it in the viewer.
  if (args.size() == 2 && !args[1].startsWith(QLatin1Char('-')) &&
      args[1].endsWith(QStringLiteral(".cub"), Qt::CaseInsensitive)) {
    return RunViewer(args[1], nullptr, nullptr);
  }

  Panomdlg dialog;
  if (shot != nullptr) return SaveScreenshot(dialog, *shot);
  dialog.exec();
  // The dialog's own exit paths end a running build's process already; this covers an
  // application quit that closed the dialog in another way.
  if (BuildInProgress.load() != 0) EndProgramNow();
  return 0;
}

int AnswerInfoOption(int argc, char** argv) {
  if (argc != 2) return -1;
  const std::string_view option = argv[1];
  if (option == "--help" || option == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (option == "--version") {
    std::printf("panomix-gui %s\n", PANOMIX_VERSION);
    return 0;
  }
  return -1;
}

void EndProgramNow() {
  // The cube file being written is left under its temporary name; take that away too.
  RemoveUnfinishedReplacingFile();
  std::_Exit(0);
}

}  // namespace panomix::app
