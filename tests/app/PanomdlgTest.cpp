/*
 * Qt Test suite that drives the Panomdlg main dialog the way a user would, checking its start-up
 * state, its layout, each refused Process, real and stubbed builds, the settings remembered for
 * the next start, View and Export after a build, browsing, the About box and every way of exiting.
 * Before each test slot a fresh DialogSandbox is made, and cleanup checks that its builds ended
 * before dropping it. Child finds widgets by object name, and WhenShown answers windows that open
 * inside a modal loop the test's own call is blocked in. Data rows carry placeholders such as
 * {dir}, {path} and {long127}, which each test swaps for sandbox paths before use.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "app/AboutDialog.h"
#include "app/BuildLaunch.h"
#include "app/CubeViewer.h"
#include "app/Panomdlg.h"
#include "image/Tga.h"
#include "platform/FileSystem.h"

namespace panomix::app::test {
namespace {

using Result = Panomdlg::ProcessResult;

// Exact warning text expected when Process is pressed with an empty path field.
const QString kNoIniText =
    QStringLiteral(".INI File must be specified.\nPlease specify the appropriate file");
// Appended after the path as typed; the leading newline leaves the path alone on the box's first
// line.
const QString kIniNotFoundTail = QStringLiteral(
    "\n.INI File not found.\nPlease verify that the correct path and filename are given");
const QString kBrowsedNotFoundTail =
    QStringLiteral("\nFile not found.\nPlease verify that the correct path and filename are given");
// Warning expected when Process is pressed again while a build is still running.
const QString kInProgressText = QStringLiteral(
    "Processing in Progress!\nPress 'OK' to wait for processing to complete\n"
    "or press 'OK' and then 'Exit' to cancel processing");

template <typename T>
T* Child(QWidget& dialog, const char* name) {
  // findChild searches the whole widget tree by object name and returns null for a missing name or
  // a different type; only firstStartWithoutSettings checks for null, the other tests dereference
  // the result directly.
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Calls `handle` once a visible top-level widget of type T shows up, while a modal loop
// runs; after `giveUpMs` every modal widget is rejected so that a failing test ends.
template <typename T>
void WhenShown(std::function<void(T*)> handle, int giveUpMs = 5000) {
  // The timer has no parent and deletes itself with deleteLater once it finds the widget or gives
  // up, so each call leaves nothing behind.
  auto* poll = new QTimer;
  // Held in a shared_ptr because the lambda is not mutable, so a plain captured int could not be
  // increased.
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, handle, waited, giveUpMs] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Only a visible widget counts, so a hidden widget of the same type left from earlier is not
      // taken.
      if (auto* found = qobject_cast<T*>(widget); found != nullptr && found->isVisible()) {
        // Stopped before handle runs, because handle may open another modal loop, such as the
        // About box opened from a menu, during which this timer would otherwise keep firing.
        poll->stop();
        poll->deleteLater();
        handle(found);
        return;
      }
    }
    *waited += poll->interval();
    if (*waited > giveUpMs) {
      poll->stop();
      poll->deleteLater();
      // Rejecting the modal dialog and closing any popup lets the blocked exec return, so the test
      // fails on its checks instead of hanging.
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
  });
  poll->start(20);
}

// Each private slot below is one test function; slots ending in _data supply the rows for the slot
// of the same name.
class PanomdlgTest : public QObject {
  Q_OBJECT

 private:
  // Recreated by init for every test function and released by cleanup.
  std::unique_ptr<DialogSandbox> box_;

  QString Work(const QString& name) const { return box_->Work(name); }
  QString SettingsFile() const {
    // Tests compare this file byte for byte, so its exact layout is part of what they check.
    return QDir(box_->ConfigPath()).filePath(QStringLiteral("panomix/panomix.ini"));
  }

  void SeedSettings(const QString& iniPath) {
    QVERIFY(QDir(box_->ConfigPath()).mkpath(QStringLiteral("panomix")));
    // encodeName gives the path in the local file-name encoding, the same form the remembered-path
    // checks expect.
    WriteTextFile(SettingsFile(), "[Defaults]\nIniFileName=" + QFile::encodeName(iniPath) + "\n");
  }

  static void Show(Panomdlg& dialog) {
    dialog.show();
    // Waiting for exposure gives the widgets their real geometry before widths are read or clicks
    // sent.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  }

 private slots:
  void init() {
    box_ = std::make_unique<DialogSandbox>();
    QVERIFY(box_->Valid());
  }

  void cleanup() {
    // Any builds the sandbox started must have ended before it is destroyed.
    QVERIFY(box_->EndBuilds());
    box_.reset();
  }

  void firstStartWithoutSettings() {
    BoxRecorder recorder;
    Panomdlg dialog;
    Show(dialog);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Panomix"));
    QVERIFY(!dialog.windowIcon().isNull());
    auto* edit = Child<QLineEdit>(dialog, "pathEdit");
    auto* status = Child<QLabel>(dialog, "statusLine");
    auto* browse = Child<QPushButton>(dialog, "browseButton");
    auto* process = Child<QPushButton>(dialog, "processButton");
    auto* exit = Child<QPushButton>(dialog, "exitButton");
    auto* group = Child<QGroupBox>(dialog, "statusGroup");
    QVERIFY(edit && status && browse && process && exit && group);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(status->text(), QString());
    // The ampersands mark the mnemonic letters, so they are part of the expected text.
    QCOMPARE(browse->text(), QStringLiteral(".INI &file"));
    QCOMPARE(process->text(), QStringLiteral("&Process"));
    // Being the default button is what lets later tests start a build by pressing Return in the
    // path field.
    QVERIFY(process->isDefault());
    QCOMPARE(exit->text(), QStringLiteral("E&xit"));
    QCOMPARE(group->title(), QStringLiteral("Status"));
    QCOMPARE(status->parentWidget(), group);
    QCOMPARE(dialog.LastProcessResult(), Result::kNotPressed);
    // Starting reads the settings; only Process writes them.
    QVERIFY(!QFile::exists(SettingsFile()));
    // A first start with no settings shows no box at all.
    QVERIFY(recorder.boxes.empty());
  }

  void wideningGrowsPathAndStatus() {
    Panomdlg dialog;
    Show(dialog);
    auto* edit = Child<QLineEdit>(dialog, "pathEdit");
    auto* status = Child<QLabel>(dialog, "statusLine");
    auto* process = Child<QPushButton>(dialog, "processButton");
    const int editWidth = edit->width();
    const int statusWidth = status->width();
    const int processWidth = process->width();

    // The extra width must go entirely to the path field and the status line; the Process button
    // keeps its size.
    dialog.resize(dialog.width() + 200, dialog.height());
    // QTRY_COMPARE retries because the layout applies the new size through the event loop.
    QTRY_COMPARE(edit->width(), editWidth + 200);
    QCOMPARE(status->width(), statusWidth + 200);
    QCOMPARE(process->width(), processWidth);

    // A report longer than the line does not widen the dialog.
    const int width = dialog.width();
    status->setText(QString(500, QLatin1Char('x')));
    // Lets the layout react to the long text before the width is read again.
    QApplication::processEvents();
    QCOMPARE(dialog.width(), width);
  }

  void refusedProcess_data() {
    QTest::addColumn<QString>("path");
    // The expected result is kept as an int and compared through an int cast in refusedProcess.
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("boxText");
    // The warning begins with the path exactly as typed, followed by the not-found tail.
    const QString notFound = QStringLiteral("{path}") + kIniNotFoundTail;
    QTest::newRow("empty") << QString() << int(Result::kNoPath) << kNoIniText;
    QTest::newRow("missing file") << "{dir}/missing.ini" << int(Result::kFileNotFound) << notFound;
    QTest::newRow("folder") << "{dir}/folder.ini" << int(Result::kFileNotFound) << notFound;
    // real.ini exists, so the dialog must refuse the whole string, not just the part before the
    // NUL.
    QTest::newRow("NUL after a file's name")
        << QStringLiteral("{dir}/real.ini") + QChar(0) + QStringLiteral("tail")
        << int(Result::kFileNotFound) << notFound;
    // Its first 127 characters name a file: the whole path must be checked.
    QTest::newRow("longer than 127, prefix exists")
        << "{long127}.ini" << int(Result::kFileNotFound) << notFound;
  }

  // Each check shows its box, starts nothing and leaves the settings as they were.
  void refusedProcess() {
    QFETCH(QString, path);
    QFETCH(int, expected);
    QFETCH(QString, boxText);
    // Makes real.ini exist, so the NUL row has a name before the NUL that is a real file.
    WriteTextFile(Work(QStringLiteral("real.ini")), kOneCubeIni);
    // A folder named like an INI file must also count as not found.
    QVERIFY(QDir(box_->WorkPath()).mkdir(QStringLiteral("folder.ini")));
    QString long127 = box_->WorkPath() + QLatin1Char('/');
    // Pads the path with 'n' up to exactly 127 characters: if the work path plus its slash is 40
    // characters, 87 are added; the row then appends .ini, giving 131 characters whose first 127
    // name a real file.
    long127 += QString(127 - long127.size(), QLatin1Char('n'));
    WriteTextFile(long127, kOneCubeIni);
    // {dir} is replaced before {long127}; the long path already holds the work path, so the order
    // does not change the result.
    path.replace(QStringLiteral("{dir}"), box_->WorkPath())
        .replace(QStringLiteral("{long127}"), long127);
    // The expected box repeats the substituted path, including any NUL and its tail.
    boxText.replace(QStringLiteral("{path}"), path);
    // Seeds an unrelated remembered path and snapshots the file, so the final check shows a
    // refused Process writes nothing.
    SeedSettings(QStringLiteral("/old.ini"));
    const QByteArray settingsBefore = ReadWholeFile(SettingsFile());

    BoxRecorder recorder;
    Panomdlg dialog;
    // Stubbed build steps, so any build wrongly started would be seen in BuildInProgress and not
    // run the real builders.
    dialog.SetBuildStepsForTesting(&box_->Steps());
    Show(dialog);
    Child<QLineEdit>(dialog, "pathEdit")->setText(path);
    QTest::mouseClick(Child<QPushButton>(dialog, "processButton"), Qt::LeftButton);

    QCOMPARE(int(dialog.LastProcessResult()), expected);
    QCOMPARE(recorder.boxes.size(), std::size_t{1});
    QCOMPARE(recorder.boxes[0].kind, MessageBoxKind::kWarning);
    QCOMPARE(recorder.boxes[0].caption, QStringLiteral("Cube Processor"));
    QCOMPARE(recorder.boxes[0].text, boxText);
    QCOMPARE(BuildInProgress.load(), 0);
    QCOMPARE(Child<QLabel>(dialog, "statusLine")->text(), QString());
    QCOMPARE(ReadWholeFile(SettingsFile()), settingsBefore);
  }

  void fullBuildIsRememberedForNextStart_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("short path") << QString();
    // Far past the 127 characters a fixed-size field would keep.
    QTest::newRow("path of about 190 characters")
        << QString(100, QLatin1Char('a')) + "/" + QString(60, QLatin1Char('b'));
  }

  void fullBuildIsRememberedForNextStart() {
    QFETCH(QString, folder);
    // An empty folder row builds directly in the work path; the long row builds in nested folders
    // under it.
    const QString dir = folder.isEmpty() ? box_->WorkPath() : Work(folder);
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/faces")));
    WriteSmallCase(dir);
    const QString ini = dir + QStringLiteral("/demo.ini");

    BoxRecorder recorder;
    {
      // The dialog lives in its own scope, so it is destroyed before the files are read and a new
      // dialog starts.
      Panomdlg dialog;  // the real builders
      Show(dialog);
      auto* edit = Child<QLineEdit>(dialog, "pathEdit");
      edit->setText(ini);
      QTest::keyClick(edit, Qt::Key_Return);  // Process is the default button
      QCOMPARE(dialog.LastProcessResult(), Result::kStarted);
      // Waits for the status line to report the finished build, up to kBuildTimeoutMs.
      QTRY_COMPARE_WITH_TIMEOUT(Child<QLabel>(dialog, "statusLine")->text(),
                                QStringLiteral("Done processing ") + ini, kBuildTimeoutMs);
      // The worker can still be winding down after the status line changes, so the counter is
      // awaited separately.
      QTRY_COMPARE(BuildInProgress.load(), 0);
    }
    QVERIFY(recorder.boxes.empty());
    // One colour map right after the tables, one cube after the colour map.
    const QByteArray cube = ReadWholeFile(dir + QStringLiteral("/demo.cub"));
    // Only the start of the cube file is checked: it must be longer than 16 bytes and its first 12
    // bytes must match exactly.
    QVERIFY(cube.size() > 16);
    QCOMPARE(cube.left(12), QByteArray("\x01\0\0\0\x01\0\0\0\x10\0\0\0", 12));
    // A successful build stores the path in the same form SeedSettings writes.
    QCOMPARE(ReadWholeFile(SettingsFile()),
             "[Defaults]\nIniFileName=" + QFile::encodeName(ini) + "\n");

    Panomdlg nextStart;
    // A new dialog reads the settings on construction, so the path field is filled before it is
    // shown.
    QCOMPARE(Child<QLineEdit>(nextStart, "pathEdit")->text(), ini);
  }

  // After a successful build View opens the viewer on the cube file just written; the
  // next build takes the offer back until it succeeds in turn.
  void viewOpensTheFileJustBuilt() {
    QVERIFY(QDir().mkpath(box_->Work(QStringLiteral("faces"))));
    WriteSmallCase(box_->WorkPath());
    const QString ini = Work(QStringLiteral("demo.ini"));
    BoxRecorder recorder;
    Panomdlg dialog;
    Show(dialog);
    auto* view = Child<QPushButton>(dialog, "viewButton");
    // View stays hidden until a build has succeeded.
    QVERIFY(!view->isVisible());
    Child<QLineEdit>(dialog, "pathEdit")->setText(ini);
    // Process() can be called directly and returns the same result LastProcessResult reports.
    QCOMPARE(dialog.Process(), Result::kStarted);
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kBuildTimeoutMs);
    QVERIFY(recorder.boxes.empty());

    QTest::mouseClick(view, Qt::LeftButton);
    // The viewer is found as a child of the dialog yet is its own top-level window.
    auto* viewer = dialog.findChild<CubeViewer*>();
    QVERIFY(viewer != nullptr);
    QVERIFY(viewer->isVisible());
    QVERIFY(viewer->isWindow());
    // Cube 1 is the only cube, since the INI sets TotalCubes=1.
    QCOMPARE(viewer->CubeNumber(), 1);
    QVERIFY(viewer->Damage().isEmpty());
    QVERIFY(viewer->windowTitle().startsWith(QStringLiteral("demo.cub")));
    viewer->close();

    // Starting the next build hides View right away, before that build ends.
    QCOMPARE(dialog.Process(), Result::kStarted);
    QVERIFY(!view->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kBuildTimeoutMs);
  }

  // Beside View, Export web page asks where to write the page of the cube file just built,
  // offering its name with .html, and writes it there; a page that cannot be written is
  // said in a box, and a cancelled dialog writes nothing.
  void exportWritesTheWebPageOfTheFileJustBuilt() {
    QVERIFY(QDir().mkpath(box_->Work(QStringLiteral("faces"))));
    WriteSmallCase(box_->WorkPath());
    BoxRecorder recorder;
    Panomdlg dialog;
    Show(dialog);
    auto* web = Child<QPushButton>(dialog, "webButton");
    QVERIFY(!web->isVisible());
    Child<QLineEdit>(dialog, "pathEdit")->setText(Work(QStringLiteral("demo.ini")));
    QCOMPARE(dialog.Process(), Result::kStarted);
    QTRY_VERIFY_WITH_TIMEOUT(web->isVisible(), kBuildTimeoutMs);
    // Waiting until no build runs keeps the export from overlapping the worker.
    QTRY_COMPARE(BuildInProgress.load(), 0);

    const QString page = Work(QStringLiteral("tour.html"));
    {
      // Answers the next three file dialogs in order: the page path, a cancel, then the work
      // folder itself.
      FileDialogScript script({page, QString(), box_->WorkPath()});
      QTest::mouseClick(web, Qt::LeftButton);
      QCOMPARE(script.requests.size(), std::size_t{1});
      QVERIFY(script.requests[0].save);
      // The offered name is the cube file's name with .html, in the same folder.
      QCOMPARE(script.requests[0].suggested, Work(QStringLiteral("demo.html")));
      const QByteArray html = ReadWholeFile(page);
      QVERIFY(html.contains("id=\"panomix-tour-data\""));
      // 96 is six faces times the sixteen tile resolutions each face lists in WriteSmallCase.
      QCOMPARE(html.count("\"src\":\"data:image/"), 96);
      QCOMPARE(Child<QLabel>(dialog, "builtLabel")->text(), QStringLiteral("Wrote ") + page);
      QVERIFY(recorder.boxes.empty());

      QTest::mouseClick(web, Qt::LeftButton);  // cancelled
      QVERIFY(recorder.boxes.empty());
      // Choosing a folder as the page makes writing fail, which is reported in a single error box.
      QTest::mouseClick(web, Qt::LeftButton);  // a folder
      QCOMPARE(recorder.boxes.size(), std::size_t{1});
      QCOMPARE(recorder.boxes[0].kind, MessageBoxKind::kError);
      QVERIFY(recorder.boxes[0].text.startsWith(box_->WorkPath() +
                                                QStringLiteral("\nThe web page: cannot write")));
    }
    // The next build withdraws Export as it does View, until that build succeeds.
    QCOMPARE(dialog.Process(), Result::kStarted);
    QVERIFY(!web->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(web->isVisible(), kBuildTimeoutMs);
  }

  // Six 256-pixel faces with every tile stored at 64, and a palette from them. The TGA
  // writer takes paths of at most 127 characters, so the faces are written from the folder.
  static void WriteSmallCase(const QString& dir) {
    // Relative face paths are written from dir, and the previous current folder is restored
    // afterwards.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir));
    std::vector<std::uint8_t> rgb(256 * 256 * 3);
    for (int face = 1; face <= 6; ++face) {
      for (int i = 0; i < 256 * 256; ++i) {
        // Red follows the column and green the row; blue is face times 40, so face 6 gives 240,
        // still within a byte.
        rgb[3 * i] = static_cast<std::uint8_t>(i % 256);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(i / 256);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(face * 40);
      }
      const QByteArray path = QFile::encodeName(QStringLiteral("faces/f%1.tga").arg(face));
      // TgaWrite24 returns 1 on success, which is what the test requires for each face.
      QCOMPARE(TgaWrite24(rgb.data(), 256, 256, 0, path.constData()), 1);
    }
    QVERIFY(QDir::setCurrent(previous));
    QString ini = QStringLiteral(
        "[General]\nTotalCubes=1\n[Palette_1]\nTotalFileSets=1\nFileSet_1=faces\\*.tga\n"
        "[Cube_1]\nBasenameTGA=faces\\f*.tga\nFormat=CompressedLZWPal8\n");
    for (int face = 1; face <= 6; ++face) {
      // Every face gets sixteen tile resolutions of 64 on one line.
      ini += QStringLiteral("Face%1Resolution=64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64\n")
                 .arg(face);
    }
    WriteTextFile(dir + QStringLiteral("/demo.ini"), ini.toUtf8().constData());
  }

  void secondProcessDuringBuildIsRefused() {
    const QString ini = Work(QStringLiteral("demo.ini"));
    WriteTextFile(ini, kOneCubeIni);
    BoxRecorder recorder;
    Panomdlg dialog;
    dialog.SetBuildStepsForTesting(&box_->Steps());
    Show(dialog);
    auto* edit = Child<QLineEdit>(dialog, "pathEdit");
    auto* status = Child<QLabel>(dialog, "statusLine");
    edit->setText(ini);

    // Closing the gate makes the stubbed worker wait after building its colour map.
    box_->Steps().CloseGate();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dialog.LastProcessResult(), Result::kStarted);
    // A count of 1 shows the worker has reached the gate, so the build is surely still running.
    QTRY_COMPARE(box_->Steps().colorMapsBuilt.load(), 1);  // the worker waits at the gate
    // The second Return must be refused with a box and start nothing.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dialog.LastProcessResult(), Result::kBuildInProgress);
    QCOMPARE(recorder.boxes.size(), std::size_t{1});
    QCOMPARE(recorder.boxes[0].kind, MessageBoxKind::kWarning);
    QCOMPARE(recorder.boxes[0].caption, QStringLiteral("Cube Processor"));
    QCOMPARE(recorder.boxes[0].text, kInProgressText);

    box_->Steps().OpenGate();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Done processing ") + ini,
                              kBuildTimeoutMs);
    QTRY_COMPARE(BuildInProgress.load(), 0);
    // Still 1 once the build ends, so the refused press built no second colour map.
    QCOMPARE(box_->Steps().colorMapsBuilt.load(), 1);

    // Once the build is over, Process starts the next one.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dialog.LastProcessResult(), Result::kStarted);
    // Once the first build is over, the next Return runs a fresh build, raising the count to 2.
    QTRY_COMPARE(box_->Steps().colorMapsBuilt.load(), 2);
    QTRY_COMPARE(BuildInProgress.load(), 0);
    // The only box is the one from the refused press.
    QCOMPARE(recorder.boxes.size(), std::size_t{1});
  }

  void failingRealBuild_data() {
    QTest::addColumn<bool>("blockLog");
    QTest::newRow("log cannot be created") << true;
    QTest::newRow("colour map cannot be built") << false;
  }

  // The real builders: the error box comes from the worker, on the dialog's thread.
  void failingRealBuild() {
    QFETCH(bool, blockLog);
    const QString ini = Work(QStringLiteral("demo.ini"));
    // The INI lists no file sets, so the real colour-map step has nothing to work from.
    WriteTextFile(ini,
                  "[General]\nTotalCubes=1\n[Palette_1]\nNumberOfColors=16\nTotalFileSets=0\n");
    // A folder with the log's name makes opening the log fail with EISDIR.
    if (blockLog) QVERIFY(QDir(box_->WorkPath()).mkdir(QStringLiteral("panomix.log")));

    BoxRecorder recorder;
    Panomdlg dialog;
    Show(dialog);
    auto* status = Child<QLabel>(dialog, "statusLine");
    Child<QLineEdit>(dialog, "pathEdit")->setText(ini);
    QCOMPARE(dialog.Process(), Result::kStarted);
    // The error box is shown from the worker's failure, so the test waits for it up to the build
    // timeout.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.boxes.size(), std::size_t{1}, kBuildTimeoutMs);
    QTRY_COMPARE(BuildInProgress.load(), 0);

    const ShownBox& box = recorder.boxes[0];
    QCOMPARE(box.kind, MessageBoxKind::kError);
    QCOMPARE(box.caption, QStringLiteral("Cube Processor"));
    // Though the failure happens on the worker, the box must appear on the dialog's thread.
    QVERIFY(box.onDialogThread);
    if (blockLog) {
      // The system's reason on the line above the error.
      QCOMPARE(box.text, QString::fromStdString(SystemErrorText(EISDIR)) + "\nCould not open " +
                             Work(QStringLiteral("panomix.log")) + ". Build terminated.");
    } else {
      // The builder's own reason: the log's last line, after the driver's first steps.
      const QStringList log = QString::fromUtf8(ReadWholeFile(Work(QStringLiteral("panomix.log"))))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      // The two fixed opening lines plus at least one more, the builder's error.
      QVERIFY(log.size() >= 3);
      QCOMPARE(log.first(), QStringLiteral("Initializing"));
      QCOMPARE(log[1], QStringLiteral("Building ColorMap..."));
      QVERIFY(!box.text.isEmpty());
      QCOMPARE(box.text, log.last());
    }
    // The status line keeps what the box said, the reason (if any) ahead of the error.
    QCOMPARE(status->text(), box.text.split(QLatin1Char('\n')).join(QStringLiteral("; ")));
    QVERIFY(!Child<QPushButton>(dialog, "viewButton")->isVisible());
    // Nothing but the INI file and the log is left in the folder: no cube file, and no
    // temporary file.
    QStringList left =
        QDir(box_->WorkPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    // In the blocked-log row panomix.log is the folder made earlier, so the same two names are
    // expected.
    QCOMPARE(left, (QStringList{QStringLiteral("demo.ini"), QStringLiteral("panomix.log")}));
    // The path is remembered although the build failed.
    QCOMPARE(ReadWholeFile(SettingsFile()),
             "[Defaults]\nIniFileName=" + QFile::encodeName(ini) + "\n");
  }

  void browse_data() {
    QTest::addColumn<QStringList>("answers");  // "" cancels
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QStringList>("expectedBoxes");
    QTest::addColumn<int>("expectedRequests");
    const QString missingBox = QStringLiteral("{dir}/missing.ini") + kBrowsedNotFoundTail;
    // One press can open the file dialog twice: a missing file warns and asks again, giving 2
    // requests for 1 press.
    QTest::newRow("unreadable choice asks again")
        << QStringList{"{dir}/missing.ini", "{dir}/a.ini"} << 1 << "{dir}/a.ini"
        << QStringList{missingBox} << 2;
    QTest::newRow("unreadable, then cancel")
        << QStringList{"{dir}/missing.ini", ""} << 1 << "" << QStringList{missingBox} << 2;
    QTest::newRow("folder is not a file")
        << QStringList{"{dir}/folder.ini", ""} << 1 << ""
        << QStringList{QStringLiteral("{dir}/folder.ini") + kBrowsedNotFoundTail} << 2;
    // A cancelled second press leaves the first choice in the path field.
    QTest::newRow("cancel keeps the earlier choice")
        << QStringList{"{dir}/a.ini", ""} << 2 << "{dir}/a.ini" << QStringList{} << 2;
    QTest::newRow("a later choice replaces it")
        << QStringList{"{dir}/a.ini", "{dir}/b.ini"} << 2 << "{dir}/b.ini" << QStringList{} << 2;
  }

  void browse() {
    QFETCH(QStringList, answers);
    QFETCH(int, presses);
    QFETCH(QString, expectedPath);
    QFETCH(QStringList, expectedBoxes);
    QFETCH(int, expectedRequests);
    const QString dir = box_->WorkPath();
    // Placeholders are replaced in every answer, path and expected box before the dialog runs.
    answers.replaceInStrings(QStringLiteral("{dir}"), dir);
    expectedPath.replace(QStringLiteral("{dir}"), dir);
    expectedBoxes.replaceInStrings(QStringLiteral("{dir}"), dir);
    WriteTextFile(Work(QStringLiteral("a.ini")), kOneCubeIni);
    WriteTextFile(Work(QStringLiteral("b.ini")), kOneCubeIni);
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.ini")));

    BoxRecorder recorder;
    // The script is set up before the dialog exists, so every file dialog it opens is answered
    // from the list.
    FileDialogScript script(answers);
    Panomdlg dialog;
    Show(dialog);
    for (int i = 0; i < presses; ++i) {
      QTest::mouseClick(Child<QPushButton>(dialog, "browseButton"), Qt::LeftButton);
    }

    QCOMPARE(Child<QLineEdit>(dialog, "pathEdit")->text(), expectedPath);
    QStringList shown;
    for (const ShownBox& box : recorder.boxes) {
      QCOMPARE(box.kind, MessageBoxKind::kWarning);
      QCOMPARE(box.caption, QStringLiteral("Cube Processor"));
      shown << box.text;
    }
    QCOMPARE(shown, expectedBoxes);
    QCOMPARE(int(script.requests.size()), expectedRequests);
    for (const OpenFileRequest& request : script.requests) {
      // Each file dialog is owned by the main dialog and asks with the same filter and default
      // suffix.
      QCOMPARE(request.owner, &dialog);
      QCOMPARE(request.filter,
               QStringLiteral("Photos and Cube Specifiers (*.jpg *.jpeg *.png *.tif *.tiff *.tga "
                              "*.ini);;Cube Specifier Files (*.ini);;360-degree Photos (*.jpg "
                              "*.jpeg *.png *.tif *.tiff *.tga)"));
      QCOMPARE(request.defaultSuffix, QStringLiteral("ini"));
    }
    QCOMPARE(BuildInProgress.load(), 0);  // browsing never starts a build
  }

  void aboutOpens_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("context menu") << true;
    QTest::newRow("F1") << false;
  }

  void aboutOpens() {
    QFETCH(bool, fromMenu);
    Panomdlg dialog;
    Show(dialog);

    QStringList menuEntries;
    QString title, version, purpose;
    bool iconShown = false;
    bool okIsDefault = false;
    // Reads what the About box shows, then presses OK; each lookup is optional, so a missing
    // widget leaves its value empty and a later check fails instead of crashing.
    auto closeAbout = [&](AboutDialog* about) {
      title = about->windowTitle();
      if (auto* line = about->findChild<QLabel*>(QStringLiteral("versionLine")))
        version = line->text();
      if (auto* line = about->findChild<QLabel*>(QStringLiteral("purposeLine")))
        purpose = line->text();
      if (auto* icon = about->findChild<QLabel*>(QStringLiteral("programIcon"))) {
        iconShown = !icon->pixmap().isNull();
      }
      if (auto* ok = about->findChild<QPushButton*>(QStringLiteral("okButton"))) {
        okIsDefault = ok->isDefault() && ok->text() == QStringLiteral("OK");
        ok->click();
      }
    };

    if (fromMenu) {
      // The context menu opens in its own loop inside sendEvent, so it is handled from the timer.
      WhenShown<QMenu>([&](QMenu* menu) {
        QAction* about = nullptr;
        for (QAction* action : menu->actions()) {
          menuEntries << action->text();
          if (action->text() == QStringLiteral("&About panomix...")) about = action;
        }
        // Without an About entry the menu is closed, so sendEvent returns and the entry check
        // fails.
        if (about == nullptr) {
          menu->close();
          return;
        }
        // Set before the entry is triggered, because triggering opens About's modal loop and
        // keyClick returns only after it closes.
        WhenShown<AboutDialog>(closeAbout);
        menu->setActiveAction(about);
        QTest::keyClick(menu, Qt::Key_Return);
      });
      // The local and global positions point at the same spot of the dialog.
      QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(4, 4),
                                   dialog.mapToGlobal(QPoint(4, 4)));
      // sendEvent delivers at once and returns only after the menu and the About box have closed.
      QApplication::sendEvent(&dialog, &rightClick);
      // The context menu holds exactly one entry.
      QCOMPARE(menuEntries, QStringList{QStringLiteral("&About panomix...")});
    } else {
      // The dialog must be the active window for F1 to reach it.
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      WhenShown<AboutDialog>(closeAbout);
      QTest::keyClick(&dialog, Qt::Key_F1);
    }
    QCOMPARE(title, QStringLiteral("About panomix"));
    QCOMPARE(version, QStringLiteral("panomix Version 1.0"));
    QVERIFY(purpose.startsWith(QStringLiteral("Builds cube files from 360\u00B0 photos")));
    QVERIFY(purpose.contains(QStringLiteral("MIT licence")));
    QVERIFY(iconShown);
    QVERIFY(okIsDefault);
    // Closing About must not close or hide the main dialog.
    QVERIFY(dialog.isVisible());  // About leaves the main dialog open
  }

  void exitWhenIdle_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Exit button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
  }

  void exitWhenIdle() {
    QFETCH(QString, way);
    Panomdlg dialog;
    Show(dialog);
    // Every way of leaving must emit rejected exactly once.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    if (way == QStringLiteral("button")) {
      QTest::mouseClick(Child<QPushButton>(dialog, "exitButton"), Qt::LeftButton);
    } else if (way == QStringLiteral("escape")) {
      QTest::keyClick(Child<QLineEdit>(dialog, "pathEdit"), Qt::Key_Escape);
    } else {
      // close() returns true only when the dialog accepts being closed, which it must when idle.
      QVERIFY(dialog.close());
    }
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
};

}  // namespace

// Runs every test slot of the suite with the given arguments; qExec returns 0 when all pass and
// nonzero otherwise.
int RunPanomdlgTests(int argc, char** argv) {
  PanomdlgTest suite;
  return QTest::qExec(&suite, argc, argv);
}

}  // namespace panomix::app::test

#include "PanomdlgTest.moc"
