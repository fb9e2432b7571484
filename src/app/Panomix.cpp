#include "app/Panomix.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "app/Panomdlg.h"
#include "app/ProgramIcon.h"
#include "pipeline/BuildDriver.h"
#include "platform/ReplacingFile.h"

namespace panomix::app {
namespace {

constexpr int kExposeWaitMs = 5000;

int SaveScreenshot(Panomdlg& dialog, const QString& file) {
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

}  // namespace

Panomix::Panomix(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("panomix"));
  setApplicationVersion(QStringLiteral(PANOMIX_VERSION));
  setWindowIcon(ProgramIcon());
}

int Panomix::Run() {
  const QStringList args = arguments();
  const qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
  if (shot >= 0 && shot + 1 >= args.size()) {
    std::fputs("usage: panomix-gui [--screenshot FILE]\n", stderr);
    return 2;
  }

  Panomdlg dialog;
  if (shot >= 0) return SaveScreenshot(dialog, args[shot + 1]);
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
