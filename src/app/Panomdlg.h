#pragma once

#include <QDialog>
#include <memory>

#include "app/BuildProgress.h"

class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace panomix {
class BuildSteps;
}

namespace panomix::app {

class DialogStatusSink;

// The main dialog: the cube specifier's path, Process, Exit and the status line of the
// build that runs on the worker thread. One build at a time, guarded by BuildInProgress.
class Panomdlg final : public QDialog {
  Q_OBJECT

 public:
  // What a press of Process did; everything but kStarted showed a message box.
  enum class ProcessResult {
    kNotPressed,       // Process has not been pressed yet
    kStarted,          // a worker runs the build
    kBuildInProgress,  // refused: a build is still running
    kNoPath,           // refused: the edit box is empty
    kFileNotFound,     // refused: the path names no readable file
    kNoWorker,         // the worker thread could not be started
    kCancelled,        // the user chose not to build past the INI file's warnings
  };

  explicit Panomdlg(QWidget* parent = nullptr);
  ~Panomdlg() override;

  // The handlers of Process, Browse and the About entry.
  ProcessResult Process();
  void Browse();
  void ShowAbout();
  // Opens the cube viewer on the file that the last successful build wrote.
  void ViewBuiltFile();
  // Opens the folder of that file in the desktop's file manager.
  void OpenBuiltFolder();
  // Asks where to write that file's web page (as panomix web writes it) and writes it.
  void ExportBuiltWebPage();

  ProcessResult LastProcessResult() const { return lastProcessResult_; }

  // Tests only: the build steps that the next builds hand to the worker (null: the real
  // builders).
  void SetBuildStepsForTesting(BuildSteps* steps) { buildSteps_ = steps; }

 public slots:
  // Exit, the Escape key and the close box. During a build the program ends at once.
  void reject() override;

 protected:
  // One INI file or panorama dropped on the window becomes the path to build.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Escape during a build asks before it ends the build.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildLayout();
  void ShowStartPath();
  void BuildFinished(bool built, const QString& cubeFile);
  bool WarningsAccepted(const std::string& path);
  // `panorama`: the path is a photo, built as one cube.
  void ShowBuildStarting(const std::string& path, bool panorama);
  void ShowProgressLine(const QString& line);
  void ShowTilesMade(int made, int total);

  QPushButton* browseButton_;
  QLineEdit* pathEdit_;
  QPushButton* processButton_;
  QPushButton* exitButton_;
  QLabel* pathLabel_;
  QLabel* statusLine_;
  QProgressBar* progressBar_;  // shown from the start of a build
  QLabel* builtLabel_;         // the path written, shown after a successful build
  QPushButton* openFolderButton_;
  QPushButton* viewButton_;  // shown after a successful build
  QPushButton* webButton_;   // shown with it
  BuildProgress progress_;
  QString builtCubeFile_;
  std::unique_ptr<DialogStatusSink> statusSink_;
  BuildSteps* buildSteps_ = nullptr;
  ProcessResult lastProcessResult_ = ProcessResult::kNotPressed;
};

}  // namespace panomix::app
