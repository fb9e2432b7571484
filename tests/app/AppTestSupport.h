#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/DialogHooks.h"
#include "pipeline/BuildDriver.h"

namespace panomix::app::test {

// A message box as the dialog asked for it.
struct ShownBox {
  MessageBoxKind kind = MessageBoxKind::kWarning;
  QString caption;
  QString text;
  bool onDialogThread = false;
};

// Replaces the real message boxes while it lives: each box is recorded and closed at
// once, as a user pressing OK would.
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  std::vector<ShownBox> boxes;

 private:
  MessageBoxHook previous_;
};

// Answers the file-open dialog in the user's place, one answer per request; "" (or no
// answer left) is a cancel.
class FileDialogScript {
 public:
  explicit FileDialogScript(QStringList answers);
  ~FileDialogScript();
  FileDialogScript(const FileDialogScript&) = delete;
  FileDialogScript& operator=(const FileDialogScript&) = delete;

  std::vector<OpenFileRequest> requests;

 private:
  QStringList answers_;
  OpenFileHook previous_;
};

// Build steps that need no images: the colour map chunk is "MAP!", each cube chunk
// "CUBE". The colour map step can be held at a gate, and the cube step can be made to
// hang, so that a build stays in progress as long as a test needs.
class FakeBuildSteps final : public BuildSteps {
 public:
  ColorMap* BuildColorMap(BuildContext& context, const char* section) override;
  void WriteColorMap(ColorMap& map, std::FILE* out) override;
  Cube* BuildCube(BuildContext& context, const char* section, ColorMap& map) override;
  void WriteCube(Cube& cube, std::FILE* out) override;

  void CloseGate();
  void OpenGate();

  std::atomic<int> colorMapsBuilt{0};
  std::atomic<bool> hangInCube{false};

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool gateOpen_ = true;
};

void WriteTextFile(const QString& path, const QByteArray& content);
QByteArray ReadWholeFile(const QString& path);

// Points XDG_CONFIG_HOME at `folder` while it lives.
class ConfigHomeGuard {
 public:
  explicit ConfigHomeGuard(const QString& folder);
  ~ConfigHomeGuard();
  ConfigHomeGuard(const ConfigHomeGuard&) = delete;
  ConfigHomeGuard& operator=(const ConfigHomeGuard&) = delete;

 private:
  QByteArray saved_;
  bool wasSet_;
};

// How long a test waits for a build to end.
inline constexpr int kBuildTimeoutMs = 20000;

// What every dialog test starts from: a settings folder of its own (XDG_CONFIG_HOME), a
// work folder and fake build steps. The current folder, which builds change to their INI
// file's, is put back at the end.
class DialogSandbox {
 public:
  DialogSandbox();
  ~DialogSandbox();
  DialogSandbox(const DialogSandbox&) = delete;
  DialogSandbox& operator=(const DialogSandbox&) = delete;

  bool Valid() const { return config_.isValid() && work_.isValid(); }
  QString WorkPath() const { return work_.path(); }
  QString Work(const QString& name) const { return work_.filePath(name); }
  QString ConfigPath() const { return config_.path(); }
  FakeBuildSteps& Steps() { return *steps_; }
  // Opens the gate and waits for any build to end: false if one still runs after
  // kBuildTimeoutMs.
  bool EndBuilds();

 private:
  QTemporaryDir config_;
  QTemporaryDir work_;
  ConfigHomeGuard configHome_;
  std::unique_ptr<FakeBuildSteps> steps_;
  QString savedCurrentDir_;
};

// The INI file of a build with one cube, for the fake steps.
inline constexpr const char* kOneCubeIni = "[General]\nTotalCubes=1\n";

// Test suites; each returns QTest::qExec's result.
int RunSettingsTests(int argc, char** argv);
int RunBuildLaunchTests(int argc, char** argv);
int RunDialogStatusSinkTests(int argc, char** argv);
int RunPanomdlgTests(int argc, char** argv);
int RunFirstHourDialogTests(int argc, char** argv);
int RunProgramExitTests(int argc, char** argv);
int RunCubeViewerTests(int argc, char** argv);

// The child process of the exit tests: starts a build that does not end and leaves
// the dialog the way the environment names. Returns only if the program did not end.
inline constexpr const char* kExitChildVariable = "PANOMIX_TEST_EXIT_CHILD";
int RunExitDuringBuildChild();

}  // namespace panomix::app::test
