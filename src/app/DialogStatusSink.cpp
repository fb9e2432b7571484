#include "app/DialogStatusSink.h"

#include <QLabel>
#include <QMetaObject>
#include <QThread>
#include <utility>

#include "app/DialogHooks.h"

namespace panomix::app {

DialogStatusSink::DialogStatusSink(QLabel* statusLine, QWidget* boxOwner,
                                   std::function<void(const QString&)> onStatus,
                                   std::function<void(int, int)> onTiles)
    : statusLine_(statusLine),
      boxOwner_(boxOwner),
      onStatus_(std::move(onStatus)),
      onTiles_(std::move(onTiles)) {}

void DialogStatusSink::SetStatusText(const std::string& text) {
  QLabel* line = statusLine_;
  const std::function<void(const QString&)>* onStatus = &onStatus_;
  // The label is the call's context: a call still queued when it goes away is dropped.
  QMetaObject::invokeMethod(
      line,
      [line, onStatus, shown = QString::fromStdString(text)] {
        line->setText(shown);
        if (*onStatus) (*onStatus)(shown);
      },
      Qt::QueuedConnection);
}

void DialogStatusSink::ShowErrorReason(const std::string& text) {
  {
    const std::lock_guard<std::mutex> hold(reasonLock_);
    reason_ = text;
  }
  SetStatusText(text);
}

void DialogStatusSink::ShowTileProgress(int made, int total) {
  if (!onTiles_) return;
  const std::function<void(int, int)>* onTiles = &onTiles_;
  QMetaObject::invokeMethod(
      statusLine_, [onTiles, made, total] { (*onTiles)(made, total); }, Qt::QueuedConnection);
}

void DialogStatusSink::ShowWarning(const std::string& text) {
  SetStatusText("warning: " + text);
}

void DialogStatusSink::ShowErrorAndWait(const std::string& text) {
  std::string reason;
  {
    const std::lock_guard<std::mutex> hold(reasonLock_);
    reason = std::exchange(reason_, std::string());
  }
  QLabel* line = statusLine_;
  QWidget* owner = boxOwner_;
  const QString error = QString::fromStdString(text);
  const QString boxed = reason.empty() ? error : QString::fromStdString(reason) + '\n' + error;
  // The status keeps the reason once the box is closed, ahead of the error it led to.
  const QString status = reason.empty() ? error : QString::fromStdString(reason) + "; " + error;
  auto show = [line, owner, status, boxed] {
    line->setText(status);
    ShowMessageBox(owner, MessageBoxKind::kError, boxed);
  };
  // A blocking call to one's own thread would wait for itself.
  if (QThread::currentThread() == line->thread()) {
    show();
  } else {
    QMetaObject::invokeMethod(line, show, Qt::BlockingQueuedConnection);
  }
}

}  // namespace panomix::app
