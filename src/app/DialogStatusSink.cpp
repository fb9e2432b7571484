#include "app/DialogStatusSink.h"

#include <QLabel>
#include <QMetaObject>
#include <QThread>

#include "app/DialogHooks.h"

namespace panomix::app {

DialogStatusSink::DialogStatusSink(QLabel* statusLine, QWidget* boxOwner)
    : statusLine_(statusLine), boxOwner_(boxOwner) {}

void DialogStatusSink::SetStatusText(const std::string& text) {
  QLabel* line = statusLine_;
  // The label is the call's context: a call still queued when it goes away is dropped.
  QMetaObject::invokeMethod(
      line, [line, shown = QString::fromStdString(text)] { line->setText(shown); },
      Qt::QueuedConnection);
}

void DialogStatusSink::ShowWarning(const std::string& text) {
  SetStatusText("warning: " + text);
}

void DialogStatusSink::ShowErrorAndWait(const std::string& text) {
  QLabel* line = statusLine_;
  QWidget* owner = boxOwner_;
  const QString shown = QString::fromStdString(text);
  auto show = [line, owner, shown] {
    line->setText(shown);
    ShowMessageBox(owner, MessageBoxKind::kError, shown);
  };
  // A blocking call to one's own thread would wait for itself.
  if (QThread::currentThread() == line->thread()) {
    show();
  } else {
    QMetaObject::invokeMethod(line, show, Qt::BlockingQueuedConnection);
  }
}

}  // namespace panomix::app
