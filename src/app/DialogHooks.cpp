/*
 * Routes every message box, question, file dialog and folder opening through a std::function held
 * in a function-local static. Each Set function swaps in a new hook and returns the old one, and
 * an empty hook means the real Qt dialog is shown. Each Ask and Show function builds its request
 * with the fixed caption, copies the current hook and calls it. With no hook it falls back to a
 * modal QMessageBox or QFileDialog, or to QDesktopServices.
 */
#include "app/DialogHooks.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace panomix::app {
namespace {

void ShowRealMessageBox(const MessageBoxRequest& request) {
  const QMessageBox::Icon icon =
      request.kind == MessageBoxKind::kError ? QMessageBox::Critical : QMessageBox::Warning;
  QMessageBox box(icon, request.caption, request.text, QMessageBox::Ok, request.owner);
  // Paths may hold characters that rich text would interpret.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString AskRealFileDialog(const OpenFileRequest& request) {
  QFileDialog dialog(request.owner, request.save ? QStringLiteral("Save") : QStringLiteral("Open"),
                     request.startFolder, request.filter);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A save accepts any name, even one for a file that does not exist yet; an open accepts only an
  // existing file.
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.suggested.isEmpty()) dialog.selectFile(request.suggested);
  // Cancelling gives the empty string that tells callers the user cancelled.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog that returns no selection also counts as cancelled.
  return chosen.isEmpty() ? QString() : chosen.front();
}

bool AskRealQuestion(const QuestionRequest& request) {
  QMessageBox box(QMessageBox::Warning, request.caption, request.text, QMessageBox::NoButton,
                  request.owner);
  box.setTextFormat(Qt::PlainText);
  QPushButton* goOn = box.addButton(request.goOn, QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  // Cancel is both the default and the escape button, so Enter or Esc answers false.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  // True only when the go-on button was clicked; closing the box any other way counts as not going
  // on.
  return box.clickedButton() == goOn;
}

QuestionHook& CurrentQuestionHook() {
  // Each hook starts empty, so the real dialogs are shown until a test installs one.
  static QuestionHook hook;
  return hook;
}

MessageBoxHook& CurrentMessageBoxHook() {
  static MessageBoxHook hook;
  return hook;
}

OpenFileHook& CurrentOpenFileHook() {
  static OpenFileHook hook;
  return hook;
}

OpenFolderHook& CurrentOpenFolderHook() {
  static OpenFolderHook hook;
  return hook;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // Returning the previous hook lets a test restore it when done.
  return std::exchange(CurrentMessageBoxHook(), std::move(hook));
}

void ShowMessageBox(QWidget* owner, MessageBoxKind kind, const QString& text) {
  const MessageBoxRequest request{owner, kind, QString::fromLatin1(kMessageBoxCaption), text};
  const MessageBoxHook hook = CurrentMessageBoxHook();  // a copy: the hook may replace itself
  if (hook) {
    hook(request);
  } else {
    ShowRealMessageBox(request);
  }
}

QuestionHook SetQuestionHook(QuestionHook hook) {
  return std::exchange(CurrentQuestionHook(), std::move(hook));
}

bool AskToGoOn(QWidget* owner, const QString& text, const QString& goOn) {
  const QuestionRequest request{owner, QString::fromLatin1(kMessageBoxCaption), text, goOn};
  const QuestionHook hook = CurrentQuestionHook();
  return hook ? hook(request) : AskRealQuestion(request);
}

OpenFileHook SetOpenFileHook(OpenFileHook hook) {
  return std::exchange(CurrentOpenFileHook(), std::move(hook));
}

QString AskForFileToOpen(const OpenFileRequest& request) {
  const OpenFileHook hook = CurrentOpenFileHook();
  return hook ? hook(request) : AskRealFileDialog(request);
}

QString AskForFileToSave(OpenFileRequest request) {
  // The open hook sees save set to true, which is how a hook tells a save from an open.
  request.save = true;
  return AskForFileToOpen(request);
}

OpenFolderHook SetOpenFolderHook(OpenFolderHook hook) {
  return std::exchange(CurrentOpenFolderHook(), std::move(hook));
}

bool ShowFolderInFileManager(const QString& folder) {
  const OpenFolderHook hook = CurrentOpenFolderHook();
  // The opened URL is a local file URL, and openUrl's result is passed on, so false means no file
  // manager could be started.
  return hook ? hook(folder) : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace panomix::app
