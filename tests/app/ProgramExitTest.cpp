/*
 * Checks, in separate processes, that leaving the main dialog while a build is still running ends
 * the whole program, and that the GUI program's --screenshot option writes a picture or refuses a
 * missing file name. The parent test starts the test program itself with environment variables
 * naming the way to exit and the ini to build. RunExitDuringBuildChild is the code that writes the
 * "build running", "asked before quitting" and "still running" lines to stdout. The parent then
 * checks those lines, the exit code, the work folder and the last log line.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "AppTestSupport.h"
#include "app/DialogHooks.h"
#include "app/Panomdlg.h"

namespace panomix::app::test {
namespace {

// Carries the path of the ini file that RunExitDuringBuildChild puts into the dialog's path field.
constexpr const char* kChildIniVariable = "PANOMIX_TEST_EXIT_INI";
// Upper bound for every wait on a child process; also the limit the elapsed-time check compares
// against.
constexpr int kChildTimeoutMs = 60000;

// Points the config home at the given folder, so settings the child reads or saves land there. The
// offscreen platform lets the dialog show and be "exposed" without a display.
QProcessEnvironment ChildEnvironment(const QString& configHome) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

// Runs in other processes: ending the program is what these tests look at.
class ProgramExitTest : public QObject {
  Q_OBJECT

 private slots:
  // The row value goes to the child unchanged: "button" clicks Exit, "escape" presses Escape, and
  // any other value closes the window.
  void exitDuringBuildEndsAtOnce_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Exit button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
  }

  // The worker is still inside the build: the program ends with code 0, neither
  // crashing nor waiting for it, and leaves no partial cube file.
  void exitDuringBuildEndsAtOnce() {
    QFETCH(QString, way);
    QTemporaryDir work;
    QTemporaryDir config;
    QVERIFY(work.isValid() && config.isValid());
    const QString ini = work.filePath(QStringLiteral("demo.ini"));
    WriteTextFile(ini, kOneCubeIni);

    // The child is this same test program, started with no arguments and told what to do only
    // through the environment.
    QProcess child;
    QProcessEnvironment environment = ChildEnvironment(config.path());
    environment.insert(QString::fromLatin1(kExitChildVariable), way);
    environment.insert(QString::fromLatin1(kChildIniVariable), ini);
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(kChildTimeoutMs));
    const QByteArray output = child.readAllStandardOutput();
    const QByteArray errors = child.readAllStandardError();

    // "build running" shows the child reached the cube step before exiting. "still running" is
    // printed only if the exit request returned control to the child. Stderr is shown when the
    // check fails.
    QVERIFY2(output.contains("build running\n"), errors.constData());
    QVERIFY2(!output.contains("still running"), errors.constData());
    // Only the Escape way passes through the question hook, so the line must appear for that row
    // and for no other.
    QCOMPARE(output.contains("asked before quitting\n"), way == QStringLiteral("escape"));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The fake cube step sleeps for minutes: the program did not wait for it.
    QVERIFY(timer.elapsed() < kChildTimeoutMs);
    // Nothing is left of the cube file, under its own name or its temporary one.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("demo.ini"), QStringLiteral("panomix.log")}));
    // A log ending in a line feed splits into its lines plus one empty last element. For example,
    // "A\nBuilding Cube_1...\n" gives ["A", "Building Cube_1...", ""], so size-2 is the last real
    // line.
    const QList<QByteArray> log =
        ReadWholeFile(work.filePath(QStringLiteral("panomix.log"))).split('\n');
    QVERIFY(log.size() >= 2);
    QCOMPARE(log[log.size() - 2], QByteArray("Building Cube_1..."));
  }

  // Runs the GUI program named by the PANOMIX_GUI_PROGRAM build macro, with the config home inside
  // the temporary folder.
  void screenshotOption() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("shot.png"));
    QProcess program;
    program.setProcessEnvironment(ChildEnvironment(dir.path()));
    program.start(QStringLiteral(PANOMIX_GUI_PROGRAM), {QStringLiteral("--screenshot"), picture});
    QVERIFY(program.waitForFinished(kChildTimeoutMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    const QImage image(picture);
    QVERIFY(!image.isNull());
    // The picture must load and be wider than it is tall.
    QVERIFY(image.height() > 0 && image.width() > image.height());

    // Without a file name the option is refused.
    program.start(QStringLiteral(PANOMIX_GUI_PROGRAM), {QStringLiteral("--screenshot")});
    // The same QProcess is reused once the first run has finished.
    QVERIFY(program.waitForFinished(kChildTimeoutMs));
    // A command-line error ends with code 2 and exactly this two-line message on stderr.
    QCOMPARE(program.exitCode(), 2);
    QCOMPARE(program.readAllStandardError(),
             QByteArray("panomix-gui: missing value or unknown option --screenshot\n"
                        "try 'panomix-gui --help'\n"));
  }
};

}  // namespace

// Returns 4 when setup fails and 3 when the exit request returns. Neither is 0, so the parent's
// exit-code check passes only if the process ends from inside the exit handling.
int RunExitDuringBuildChild() {
  const QString way = qEnvironmentVariable(kExitChildVariable);
  FakeBuildSteps steps;
  // The fake cube step hangs, which keeps the build busy while the exit is requested.
  steps.hangInCube = true;
  Panomdlg dialog;
  // The fake steps must be installed before Process() starts the build.
  dialog.SetBuildStepsForTesting(&steps);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 4;
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("pathEdit"));
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("statusLine"));
  auto* exit = dialog.findChild<QPushButton*>(QStringLiteral("exitButton"));
  if (edit == nullptr || status == nullptr || exit == nullptr) return 4;
  edit->setText(qEnvironmentVariable(kChildIniVariable));
  // Process() must report kStarted; the build then runs while this thread keeps handling events.
  if (dialog.Process() != Panomdlg::ProcessResult::kStarted) return 4;

  QElapsedTimer waited;
  waited.start();
  // Polls events in slices of up to 20 ms, for at most 20 s, so status updates from the build
  // reach the label.
  while (status->text() != QStringLiteral("Building Cube_1...") && waited.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (status->text() != QStringLiteral("Building Cube_1...")) return 4;
  // Flushed at once, so the line is already in the pipe before the exit request below can end the
  // process.
  std::fputs("build running\n", stdout);
  std::fflush(stdout);

  if (way == QStringLiteral("button")) {
    QTest::mouseClick(exit, Qt::LeftButton);
  } else if (way == QStringLiteral("escape")) {
    // Escape asks first; the user says quit.
    SetQuestionHook([](const QuestionRequest&) {
      std::fputs("asked before quitting\n", stdout);
      std::fflush(stdout);
      return true;
    });
    QTest::keyClick(edit, Qt::Key_Escape);
  } else {
    // Covers the "close" row and any value other than "button" or "escape".
    dialog.close();
  }
  // Reached only when none of the three ways ended the process.
  std::fputs("still running\n", stdout);
  std::fflush(stdout);
  return 3;
}

// Runs the parent-side tests with the command-line arguments passed through to QTest.
int RunProgramExitTests(int argc, char** argv) {
  ProgramExitTest suite;
  return QTest::qExec(&suite, argc, argv);
}

}  // namespace panomix::app::test

#include "ProgramExitTest.moc"
