#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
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
  void ReleaseDitherRows() override {}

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

// The INI file of a build with one cube, for the fake steps.
inline constexpr const char* kOneCubeIni = "[General]\nTotalCubes=1\n";

// Test suites; each returns QTest::qExec's result.
int RunSettingsTests(int argc, char** argv);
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
