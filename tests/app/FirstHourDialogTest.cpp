// The dialog's help for a first build: the check's warnings before it, a progress bar
// during it, the path written and its folder after it, a dropped file as the path, and
// --help and --version without a display.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "app/BuildLaunch.h"
#include "app/BuildProgress.h"
#include "app/DialogHooks.h"
#include "app/Panomdlg.h"
#include "pipeline/BuildDriver.h"

namespace panomix::app::test {
namespace {

using Result = Panomdlg::ProcessResult;

// Looks up a widget by object name anywhere under the dialog; the result is null when no child of
// type T has that name.
template <typename T>
T* Child(QWidget& dialog, const char* name) {
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Answers the question before a build in the user's place and keeps what it asked.
class QuestionScript {
 public:
  // The hook is installed while the object is built and records into asked through this; the
  // destructor restores the hook it replaced.
  explicit QuestionScript(bool goOn)
      : previous_(SetQuestionHook([this, goOn](const QuestionRequest& request) {
          asked.push_back(request);
          // Returning goOn is the user's answer: true accepts the question and false declines it.
          return goOn;
        })) {}
  ~QuestionScript() { SetQuestionHook(previous_); }
  QuestionScript(const QuestionScript&) = delete;
  QuestionScript& operator=(const QuestionScript&) = delete;

  std::vector<QuestionRequest> asked;

 private:
  QuestionHook previous_;
};

// Runs the program with no display to show a window on; false when it did not end.
bool RunWithoutDisplay(QProcess& program, const QStringList& words) {
  // Starts from the test's own environment, minus the variables that name a display or a Qt
  // platform, so the child cannot reach the display or platform the tests run under.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  program.setProcessEnvironment(environment);
  // PANOMIX_GUI_PROGRAM is the program's path, given at compile time.
  program.start(QStringLiteral(PANOMIX_GUI_PROGRAM), words);
  // Gives the program 30 seconds; the result is also false when the program never started.
  return program.waitForFinished(30000);
}

class FirstHourDialogTest : public QObject {
  Q_OBJECT

 public slots:
  // Stands in for the desktop's file manager.
  void RecordOpenedUrl(const QUrl& url) { openedUrls_.push_back(url); }

 private:
  // Made fresh by init before each test and destroyed by cleanup after it.
  std::unique_ptr<DialogSandbox> box_;
  std::vector<QUrl> openedUrls_;

  QString Work(const QString& name) const { return box_->Work(name); }

  static void Show(Panomdlg& dialog) {
    dialog.show();
    // Waits until the window is exposed, so key clicks, focus and visibility checks act on a shown
    // dialog.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  }

  // The dialog shown with a one-cube INI as its path, for the sandbox's fake steps.
  void ShowWithFakeBuild(Panomdlg& dialog) {
    const QString ini = Work(QStringLiteral("demo.ini"));
    WriteTextFile(ini, kOneCubeIni);
    // The fake steps are handed over before Show, and the path is typed once the dialog is up.
    dialog.SetBuildStepsForTesting(&box_->Steps());
    Show(dialog);
    Child<QLineEdit>(dialog, "pathEdit")->setText(ini);
  }

 private slots:
  void init() {
    // A new sandbox for each test, so no settings, work files or build steps carry over.
    box_ = std::make_unique<DialogSandbox>();
    QVERIFY(box_->Valid());
    openedUrls_.clear();
  }

  void cleanup() {
    // Builds end before the sandbox goes, because the sandbox owns the fake steps that a running
    // build still calls.
    QVERIFY(box_->EndBuilds());
    box_.reset();
  }

  // A failed build leaves its reason in the status line once its box is closed, and the
  // bar says that it failed where it stopped.
  void failureKeepsTheReasonAndTheBarSaysSo() {
    // There is no SetBuildStepsForTesting here, so the dialog's own build steps run.
    const QString ini = Work(QStringLiteral("demo.ini"));
    WriteTextFile(ini, kOneCubeIni);
    // A folder where the log goes: the system's reason, then the build's error.
    QVERIFY(QDir(box_->WorkPath()).mkdir(QStringLiteral("panomix.log")));
    BoxRecorder recorder;
    Panomdlg dialog;
    Show(dialog);
    Child<QLineEdit>(dialog, "pathEdit")->setText(ini);
    QCOMPARE(dialog.Process(), Result::kStarted);
    // Waits for the one error box the failed build opens; the recorder closes it at once.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.boxes.size(), std::size_t{1}, kBuildTimeoutMs);
    // Then waits for the build thread to clear its flag, so the checks below see the dialog after
    // the build.
    QTRY_COMPARE(BuildInProgress.load(), 0);
    const QStringList boxed = recorder.boxes[0].text.split(QLatin1Char('\n'));
    QCOMPARE(boxed.size(), 2);  // the reason above the error
    auto* bar = Child<QProgressBar>(dialog, "progressBar");
    QTRY_COMPARE(bar->format(), QStringLiteral("Failed"));
    QVERIFY(bar->isVisible());
    // The status line keeps both lines of the box, joined by a semicolon.
    QCOMPARE(Child<QLabel>(dialog, "statusLine")->text(), boxed[0] + "; " + boxed[1]);
    QVERIFY(!Child<QPushButton>(dialog, "viewButton")->isVisible());
  }

  // Escape is pressed by mistake more often than Exit: during a build it asks first, and
  // the build goes on when the user declines.
  void escapeDuringABuildAsksFirst() {
    Panomdlg dialog;
    ShowWithFakeBuild(dialog);
    // Closed before the build starts, so the build stops in BuildColorMap; colorMapsBuilt reaching
    // 1 shows that it is there.
    box_->Steps().CloseGate();
    QCOMPARE(dialog.Process(), Result::kStarted);
    QTRY_COMPARE(box_->Steps().colorMapsBuilt.load(), 1);
    {
      // Declines; the block ends before the gate opens, so the previous hook is back before the
      // build finishes.
      QuestionScript script(false);
      QSignalSpy rejected(&dialog, &QDialog::rejected);
      // Escape goes to the path field, as a user's key would while typing there.
      QTest::keyClick(Child<QLineEdit>(dialog, "pathEdit"), Qt::Key_Escape);
      QCOMPARE(int(script.asked.size()), 1);
      QCOMPARE(script.asked[0].goOn, QStringLiteral("&Quit"));
      QVERIFY(script.asked[0].text.startsWith(QStringLiteral("A build is running")));
      QCOMPARE(rejected.count(), 0);
      QVERIFY(dialog.isVisible());
    }
    // Releasing the gate lets the same build finish and report what it wrote.
    box_->Steps().OpenGate();
    QTRY_COMPARE_WITH_TIMEOUT(BuildInProgress.load(), 0, kBuildTimeoutMs);
    QTRY_VERIFY(Child<QLabel>(dialog, "builtLabel")->isVisible());
  }

  // With no file manager to show the folder, the status line says so and where the file is.
  void openFolderWithoutAFileManagerSaysSo() {
    Panomdlg dialog;
    ShowWithFakeBuild(dialog);
    // A full fake build runs first, because the open-folder button appears only after a build has
    // written its file.
    QCOMPARE(dialog.Process(), Result::kStarted);
    QTRY_COMPARE_WITH_TIMEOUT(BuildInProgress.load(), 0, kBuildTimeoutMs);
    auto* openFolder = Child<QPushButton>(dialog, "openFolderButton");
    QTRY_VERIFY(openFolder->isVisible());
    std::vector<QString> asked;
    // A hook that reports failure stands in for a desktop with no file manager, and it records the
    // folder asked for.
    const OpenFolderHook previous = SetOpenFolderHook([&asked](const QString& folder) {
      asked.push_back(folder);
      return false;
    });
    QTest::mouseClick(openFolder, Qt::LeftButton);
    // The previous hook is restored right after the click, before any check can return from the
    // test.
    SetOpenFolderHook(previous);
    QCOMPARE(asked, std::vector<QString>{box_->WorkPath()});
    // The message gives the folder and the cube file, which is named after the INI file with .cub.
    QCOMPARE(Child<QLabel>(dialog, "statusLine")->text(),
             QStringLiteral("No file manager could be started to show ") + box_->WorkPath() +
                 QStringLiteral("; the cube file is ") + Work(QStringLiteral("demo.cub")));
  }

  void warningsAskBeforeBuilding_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("questions");
    // TotalCube lacks the s of TotalCubes, which the check is expected to name as a likely typo.
    const QByteArray typo = "[General]\nTotalCube=1\n";
    // A clean INI asks nothing and starts; with the typo, declining cancels and accepting builds
    // anyway.
    QTest::newRow("no warnings, no question")
        << QByteArray(kOneCubeIni) << false << int(Result::kStarted) << 0;
    QTest::newRow("cancel") << typo << false << int(Result::kCancelled) << 1;
    QTest::newRow("build anyway") << typo << true << int(Result::kStarted) << 1;
  }

  void warningsAskBeforeBuilding() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, goOn);
    QFETCH(int, expected);
    QFETCH(int, questions);
    const QString path = Work(QStringLiteral("typo.ini"));
    WriteTextFile(path, ini);
    // The script and recorder exist before the dialog, so its question and any boxes go to them.
    QuestionScript script(goOn);
    BoxRecorder recorder;
    Panomdlg dialog;
    dialog.SetBuildStepsForTesting(&box_->Steps());
    Show(dialog);
    Child<QLineEdit>(dialog, "pathEdit")->setText(path);
    QCOMPARE(int(dialog.Process()), expected);
    QCOMPARE(int(script.asked.size()), questions);
    if (questions > 0) {
      // The accepting button reads Build anyway, and the warning names the file, section, key and
      // suggestion.
      QCOMPARE(script.asked[0].goOn, QStringLiteral("&Build anyway"));
      QVERIFY2(script.asked[0].text.contains(
                   path + QStringLiteral(": [General] TotalCube: did you mean TotalCubes?")),
               qPrintable(script.asked[0].text));
    }
    // Any started build must end before the fake steps are counted.
    QTRY_COMPARE_WITH_TIMEOUT(BuildInProgress.load(), 0, kBuildTimeoutMs);
    // The colour map is built only by a started build, and then only once.
    QCOMPARE(box_->Steps().colorMapsBuilt.load(), expected == int(Result::kStarted) ? 1 : 0);
  }

  // The status of the last build is cleared, and the bar starts from nothing, as soon as
  // the next build starts; at its end the bar is full and the path is shown.
  void progressAndWrittenPath() {
    const QString ini = Work(QStringLiteral("two.ini"));
    WriteTextFile(ini, "[General]\nTotalCubes=2\n");
    BoxRecorder recorder;
    Panomdlg dialog;
    dialog.SetBuildStepsForTesting(&box_->Steps());
    Show(dialog);
    auto* status = Child<QLabel>(dialog, "statusLine");
    auto* bar = Child<QProgressBar>(dialog, "progressBar");
    auto* built = Child<QLabel>(dialog, "builtLabel");
    auto* openFolder = Child<QPushButton>(dialog, "openFolderButton");
    QVERIFY(bar && built && openFolder);
    QVERIFY(!bar->isVisible() && !built->isVisible() && !openFolder->isVisible());
    // A stale status left from an earlier failure, which starting a build must clear.
    status->setText(QStringLiteral("Unable to build Cube_1..."));
    Child<QLineEdit>(dialog, "pathEdit")->setText(ini);

    // Holds the build in the colour map step, so the bar's value there can be read.
    box_->Steps().CloseGate();
    QCOMPARE(dialog.Process(), Result::kStarted);
    QCOMPARE(status->text(), QString());
    QVERIFY(bar->isVisible());
    // The colour map and two cubes, two steps each.
    QCOMPARE(bar->maximum(), 6 * kUnitsPerStep);
    QTRY_COMPARE(bar->value(), 1 * kUnitsPerStep);  // waiting in the colour map
    box_->Steps().OpenGate();
    QTRY_COMPARE_WITH_TIMEOUT(BuildInProgress.load(), 0, kBuildTimeoutMs);
    // The built label shows once the dialog has heard of the end.
    QTRY_VERIFY(built->isVisible());
    QCOMPARE(bar->value(), 6 * kUnitsPerStep);
    const QString cubeFile = Work(QStringLiteral("two.cub"));
    // The written path is the INI file's folder and name with .cub.
    QCOMPARE(built->text(), QStringLiteral("Wrote ") + cubeFile);
    QVERIFY(openFolder->isVisible());
    QVERIFY(Child<QPushButton>(dialog, "viewButton")->isVisible());

    // File URLs go to RecordOpenedUrl while the click runs, so no real file manager opens; the
    // handler is removed right after.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "RecordOpenedUrl");
    QTest::mouseClick(openFolder, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(openedUrls_.size(), std::size_t{1});
    // The folder opened is the one holding the cube file.
    QCOMPARE(openedUrls_[0], QUrl::fromLocalFile(box_->WorkPath()));
  }

  // The rows expect progress in steps of a build with N cubes and 2 * (N + 1) steps in all:
  // Building ColorMap is 1, Building Cube_n is 2n, Writing Cube_n is 2n + 1, and Done is all of
  // them.
  void progressLines_data() {
    QTest::addColumn<int>("cubes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("done");
    QTest::newRow("start") << 2 << QStringList{QStringLiteral("Initializing")} << 0;
    QTest::newRow("colour map") << 2 << QStringList{QStringLiteral("Building ColorMap...")} << 1;
    // Lines that name a cube without building or writing it leave progress where it was.
    QTest::newRow("sample lines change nothing")
        << 2
        << QStringList{QStringLiteral("Building ColorMap..."),
                       QStringLiteral("Adding To ColorMap Cube_9...")}
        << 1;
    QTest::newRow("second cube begun")
        << 2 << QStringList{QStringLiteral("Building Cube_2...")} << 4;
    QTest::newRow("second cube written")
        << 2 << QStringList{QStringLiteral("Writing Cube_2...")} << 5;
    // One cube gives 4 steps; Writing Cube_7 would be 15, and the row expects it held at 4.
    QTest::newRow("a cube past the count stays in range")
        << 1 << QStringList{QStringLiteral("Writing Cube_7...")} << 4;
    QTest::newRow("done") << 2 << QStringList{QStringLiteral("Done processing /a/b.ini")} << 6;
  }

  void progressLines() {
    QFETCH(int, cubes);
    QFETCH(QStringList, lines);
    QFETCH(int, done);
    // Each line's result becomes the progress that the next line starts from.
    BuildProgress progress = ProgressForCubes(cubes);
    for (const QString& line : lines)
      progress = AfterLine(progress, line);
    // done is compared in units, kUnitsPerStep to a step.
    QCOMPARE(progress.done, done * kUnitsPerStep);
  }

  // Tiles fill the step of the cube being built, whatever order the workers report in.
  void tileCounts_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("made");  // counts reported, of 96 tiles
    QTest::addColumn<int>("done");         // in units
    const QStringList second{QStringLiteral("Building Cube_2...")};
    // The rows hold only if kUnitsPerStep is 100: in cube 2's building step, 48 of 96 tiles is
    // half a step, which is 50 units; 60 of 96 is 62.5, kept as 62, and the later 59 and 30 do not
    // lower it.
    QTest::newRow("half the tiles") << second << QList<int>{48} << 4 * kUnitsPerStep + 50;
    QTest::newRow("out of order") << second << QList<int>{60, 59, 30} << 4 * kUnitsPerStep + 62;
    QTest::newRow("all tiles") << second << QList<int>{96} << 5 * kUnitsPerStep;
    // Before any cube is being built, tile counts add nothing.
    QTest::newRow("before any cube") << QStringList{QStringLiteral("Building ColorMap...")}
                                     << QList<int>{48} << 1 * kUnitsPerStep;
    // Once Writing Cube_2 has put progress at 5 steps, a count of 10 tiles does not move it back.
    QTest::newRow("after the cube is written")
        << QStringList{QStringLiteral("Building Cube_2..."), QStringLiteral("Writing Cube_2...")}
        << QList<int>{10} << 5 * kUnitsPerStep;
  }

  void tileCounts() {
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, made);
    QFETCH(int, done);
    // Three cubes, so cube 2 is neither the first nor the last.
    BuildProgress progress = ProgressForCubes(3);
    for (const QString& line : lines)
      progress = AfterLine(progress, line);
    for (const int count : made)
      progress = AfterTiles(progress, count, 96);
    QCOMPARE(progress.done, done);
  }

  void droppedFileBecomesThePath_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    // Any single local file is taken, whether an INI file or a photo; two files or a web address
    // are refused.
    QTest::addColumn<bool>("taken");
    QTest::newRow("an INI file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a/b.ini"))}
                                 << true;
    QTest::newRow("a panorama") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a/p.jpg"))}
                                << true;
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a/b.ini")),
                                              QUrl::fromLocalFile(QStringLiteral("/a/c.ini"))}
                               << false;
    QTest::newRow("not a local file")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/b.ini"))} << false;
  }

  void droppedFileBecomesThePath() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);
    Panomdlg dialog;
    Show(dialog);
    auto* edit = Child<QLineEdit>(dialog, "pathEdit");
    // A path is already in the field, and a refused drop must keep it.
    edit->setText(QStringLiteral("/old.ini"));
    QMimeData data;
    data.setUrls(urls);
    const QPoint inside = dialog.rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    // The drop is sent even when the enter was refused, so a refused drop is also seen to leave
    // the path alone.
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);
    QCOMPARE(edit->text(), taken ? urls.front().toLocalFile() : QStringLiteral("/old.ini"));
  }

  // The path field says what it is for, and every control is reached by keyboard.
  void labelledAndReachableByKeyboard() {
    Panomdlg dialog;
    Show(dialog);
    auto* edit = Child<QLineEdit>(dialog, "pathEdit");
    auto* label = Child<QLabel>(dialog, "pathLabel");
    QVERIFY(label != nullptr);
    // The label's buddy makes its mnemonic S move focus to the path field.
    QCOMPARE(label->buddy(), edit);
    // Photos first: they need no INI file at all.
    QCOMPARE(label->text(), QStringLiteral("Photo or cube &specifier to build:"));
    QVERIFY(!edit->placeholderText().isEmpty());
    // The path field has focus when the dialog opens, and Tab then runs through Process, Browse
    // and Exit.
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Child<QPushButton>(dialog, "processButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Child<QPushButton>(dialog, "browseButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Child<QPushButton>(dialog, "exitButton"));
  }

  // No display is opened for them: the program answers before the toolkit starts.
  void helpAndVersionWithoutDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("start");
    QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("usage: panomix-gui");
    QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("panomix-gui ");
  }

  void helpAndVersionWithoutDisplay() {
    QFETCH(QString, option);
    QFETCH(QString, start);
    QProcess program;
    // The program must end within 30 seconds, normally and with code 0, and its output must start
    // with the row's text.
    QVERIFY(RunWithoutDisplay(program, {option}));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).startsWith(start));
  }

  // A usage error is the one line that is wrong, answered without a display; with the
  // toolkit's own options among the words it is answered after the toolkit took them.
  void usageErrorsWithoutDisplay_data() {
    // Each row expects exit code 2, nothing on standard output, and the error as the last line but
    // one of standard error, just before a hint to try --help.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("line");
    QTest::newRow("no file") << QStringList{QStringLiteral("--screenshot")}
                             << QStringLiteral("missing value or unknown option --screenshot");
    QTest::newRow("cube alone") << QStringList{QStringLiteral("--cube"), QStringLiteral("2")}
                                << QStringLiteral("--cube goes with --view");
    // Cube numbers start at 1, so 0 is refused with the range.
    QTest::newRow("cube 0") << QStringList{QStringLiteral("--view"), QStringLiteral("a.cub"),
                                           QStringLiteral("--cube"), QStringLiteral("0")}
                            << QStringLiteral(
                                   "bad value 0 for --cube: give a cube number from 1 up");
    QTest::newRow("two files") << QStringList{QStringLiteral("a.cub"), QStringLiteral("b.cub")}
                               << QStringLiteral("one cube file at a time");
    QTest::newRow("unknown") << QStringList{QStringLiteral("--bogus")}
                             << QStringLiteral("unknown option --bogus");
    QTest::newRow("after the toolkit")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("--cube"), QStringLiteral("2")}
        << QStringLiteral("--cube goes with --view");
  }

  void usageErrorsWithoutDisplay() {
    QFETCH(QStringList, words);
    QFETCH(QString, line);
    QProcess program;
    QVERIFY(RunWithoutDisplay(program, words));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(errors.endsWith(QStringLiteral("panomix-gui: ") + line +
                             QStringLiteral("\ntry 'panomix-gui --help'\n")),
             qPrintable(errors));
  }
};

}  // namespace

int RunFirstHourDialogTests(int argc, char** argv) {
  FirstHourDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace panomix::app::test

#include "FirstHourDialogTest.moc"
