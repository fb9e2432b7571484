#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace panomix::app {

// Every message box, file-open dialog and file manager of the program goes through one replaceable
// function each, so that tests can read what would be shown and answer in the user's
// place. The defaults show the real, modal dialogs.

inline constexpr const char* kMessageBoxCaption = "Cube Processor";

enum class MessageBoxKind {
  kWarning,  // the dialog's own checks: exclamation icon
  kError,    // a build's error: error icon
};

struct MessageBoxRequest {
  QWidget* owner = nullptr;
  MessageBoxKind kind = MessageBoxKind::kWarning;
  QString caption;
  QString text;
};

// Shows the box and returns when it has been closed.
using MessageBoxHook = std::function<void(const MessageBoxRequest&)>;

// Installs `hook` (an empty function restores the real message box); returns the
// previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// A modal box with an OK button, captioned "Cube Processor", owned by `owner`.
void ShowMessageBox(QWidget* owner, MessageBoxKind kind, const QString& text);

struct QuestionRequest {
  QWidget* owner = nullptr;
  QString caption;
  QString text;
  QString goOn;  // the button that goes on, e.g. "Build anyway"; the other is "Cancel"
};

// Shows the question and returns true when the user chose to go on.
using QuestionHook = std::function<bool(const QuestionRequest&)>;

QuestionHook SetQuestionHook(QuestionHook hook);

// A modal question captioned "Cube Processor" with `goOn` and Cancel, Cancel the default.
bool AskToGoOn(QWidget* owner, const QString& text, const QString& goOn);

struct OpenFileRequest {
  QWidget* owner = nullptr;
  QString filter;         // e.g. "Cube Specifier Files (*.ini)"
  QString defaultSuffix;  // added to a typed name without one
  QString startFolder;    // "" leaves the choice to the file dialog
  bool save = false;      // a file to write (it need not exist), not one to open
  QString suggested;      // save: the file offered first, a full path
};

// Returns the chosen file's full path, or "" when the user cancelled.
using OpenFileHook = std::function<QString(const OpenFileRequest&)>;

OpenFileHook SetOpenFileHook(OpenFileHook hook);

QString AskForFileToOpen(const OpenFileRequest& request);
// The same dialog, through the same hook, for a file to write: `request` with save set.
QString AskForFileToSave(OpenFileRequest request);

// Shows `folder` in the desktop's file manager; false when none could be started.
using OpenFolderHook = std::function<bool(const QString& folder)>;

OpenFolderHook SetOpenFolderHook(OpenFolderHook hook);

bool ShowFolderInFileManager(const QString& folder);

}  // namespace panomix::app
