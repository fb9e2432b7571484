#include "app/Panomix.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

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
    "       panomix-gui --view FILE.cub [--cube N] [--screenshot FILE]\n";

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

void EndProgramNow() {
  // The cube file being written is left under its temporary name; take that away too.
  RemoveUnfinishedReplacingFile();
  std::_Exit(0);
}

}  // namespace panomix::app
