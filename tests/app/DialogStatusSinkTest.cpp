#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "AppTestSupport.h"
#include "app/DialogStatusSink.h"

namespace panomix::app::test {
namespace {

class DialogStatusSinkTest : public QObject {
  Q_OBJECT

 private slots:
  // A worker's status text reaches the label only through the dialog's thread.
  void statusTextIsQueuedToDialogThread() {
    QWidget owner;
    QLabel line(&owner);
    line.setText(QStringLiteral("before"));
    DialogStatusSink sink(&line, &owner);

    std::thread worker([&sink] { sink.SetStatusText("Building Cube_1..."); });
    worker.join();
    QCOMPARE(line.text(), QStringLiteral("before"));
    QTRY_COMPARE(line.text(), QStringLiteral("Building Cube_1..."));
  }

  // A warning from the worker shows in the status line, marked as one, and opens no box:
  // the build goes on.
  void warningShowsInStatusLineWithoutABox() {
    QWidget owner;
    QLabel line(&owner);
    DialogStatusSink sink(&line, &owner);
    BoxRecorder recorder;

    std::thread worker(
        [&sink] { sink.ShowWarning("sample samples\\x.tga skipped: not a regular file"); });
    worker.join();
    QTRY_COMPARE(line.text(),
                 QStringLiteral("warning: sample samples\\x.tga skipped: not a regular file"));
    QCOMPARE(recorder.boxes.size(), std::size_t{0});
  }

  // The error box is shown on the dialog's thread, with the text in the status line,
  // and the worker goes on only once the box has been closed.
  void errorBoxBlocksWorkerUntilClosed() {
    QWidget owner;
    QLabel line(&owner);
    DialogStatusSink sink(&line, &owner);

    std::atomic<bool> workerReturned{false};
    bool returnedWhileOpen = true;
    QString statusWhileOpen;
    ShownBox shown;
    const MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
      shown = {request.kind, request.caption, request.text,
               QThread::currentThread() == line.thread()};
      statusWhileOpen = line.text();
      // The box stays open a while, as a user would leave it.
      QEventLoop open;
      QTimer::singleShot(150, &open, &QEventLoop::quit);
      open.exec();
      returnedWhileOpen = workerReturned.load();
    });

    std::thread worker([&] {
      sink.ShowErrorAndWait("Unable to build Cube_2...");
      workerReturned = true;
    });
    QTRY_VERIFY(workerReturned.load());
    worker.join();
    SetMessageBoxHook(previous);

    QVERIFY(!returnedWhileOpen);
    QVERIFY(shown.onDialogThread);
    QCOMPARE(shown.kind, MessageBoxKind::kError);
    QCOMPARE(shown.caption, QStringLiteral("Cube Processor"));
    QCOMPARE(shown.text, QStringLiteral("Unable to build Cube_2..."));
    QCOMPARE(statusWhileOpen, QStringLiteral("Unable to build Cube_2..."));
  }

  // Called on the dialog's own thread (no worker), the box must not wait for itself.
  void errorBoxOnDialogThreadDoesNotDeadlock() {
    QWidget owner;
    QLabel line(&owner);
    DialogStatusSink sink(&line, &owner);
    BoxRecorder recorder;
    sink.ShowErrorAndWait("could not open /x.ini!");
    QCOMPARE(recorder.boxes.size(), std::size_t{1});
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("could not open /x.ini!"));
    QCOMPARE(line.text(), QStringLiteral("could not open /x.ini!"));
  }
};

}  // namespace

int RunDialogStatusSinkTests(int argc, char** argv) {
  DialogStatusSinkTest suite;
  return QTest::qExec(&suite, argc, argv);
}

}  // namespace panomix::app::test

#include "DialogStatusSinkTest.moc"
