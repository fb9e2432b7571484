/*
 * Test doubles and guards for the dialog tests. BoxRecorder and FileDialogScript install a hook
 * when built and put back the one they replaced when destroyed, so nested ones must end in reverse
 * order. FakeBuildSteps shares a gate between the test thread and the build thread, guarded by a
 * mutex and a condition variable. CloseGate holds the next BuildColorMap and OpenGate releases it.
 * DialogSandbox::EndBuilds opens the gate before it waits for BuildInProgress to reach 0.
 */
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <chrono>
#include <thread>
#include <utility>

#include "app/BuildLaunch.h"
#include "colormap/ColorMap.h"
#include "cubefile/Cube.h"
#include "foundation/MessageBuffer.h"
#include "pipeline/BuildContext.h"

namespace panomix::app::test {

BoxRecorder::BoxRecorder() {
  previous_ = SetMessageBoxHook([this](const MessageBoxRequest& request) {
    // Compares with the thread of the application object, so tests can see whether a box asked for
    // by a worker was shown on the dialog's thread.
    const bool onDialogThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    boxes.push_back({request.kind, request.caption, request.text, onDialogThread});
  });
}

BoxRecorder::~BoxRecorder() {
  SetMessageBoxHook(std::move(previous_));
}

FileDialogScript::FileDialogScript(QStringList answers) : answers_(std::move(answers)) {
  previous_ = SetOpenFileHook([this](const OpenFileRequest& request) {
    requests.push_back(request);
    // Answers are taken in order; once they run out, each request gets an empty string, which is a
    // cancel.
    return answers_.isEmpty() ? QString() : answers_.takeFirst();
  });
}

FileDialogScript::~FileDialogScript() {
  SetOpenFileHook(std::move(previous_));
}

ColorMap* FakeBuildSteps::BuildColorMap(BuildContext& /*context*/, const char* /*section*/) {
  // Counted before the wait, so a test can see that the build has reached a closed gate.
  ++colorMapsBuilt;
  std::unique_lock<std::mutex> lock(mutex_);
  opened_.wait(lock, [this] { return gateOpen_; });
  return new ColorMap;
}

void FakeBuildSteps::WriteColorMap(ColorMap& /*map*/, std::FILE* out) {
  std::fwrite("MAP!", 1, 4, out);
}

Cube* FakeBuildSteps::BuildCube(BuildContext& context, const char* /*section*/, ColorMap& /*map*/) {
  if (hangInCube) {
    // Long enough for any test; a program that failed to end gives up eventually.
    std::this_thread::sleep_for(std::chrono::minutes(2));
    context.message.Set("the test's cube step was left hanging");
    return nullptr;
  }
  return new Cube(nullptr, nullptr, nullptr, 1, 0);
}

void FakeBuildSteps::WriteCube(Cube& /*cube*/, std::FILE* out) {
  std::fwrite("CUBE", 1, 4, out);
}

void FakeBuildSteps::CloseGate() {
  std::lock_guard<std::mutex> lock(mutex_);
  gateOpen_ = false;
}

void FakeBuildSteps::OpenGate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gateOpen_ = true;
  }
  opened_.notify_all();
}

void WriteTextFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(content) != content.size()) {
    // QFAIL records the failure and returns from this helper; the calling test goes on.
    QFAIL(qPrintable(QStringLiteral("cannot write ") + path));
  }
}

QByteArray ReadWholeFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ConfigHomeGuard::ConfigHomeGuard(const QString& folder)
    : saved_(qgetenv("XDG_CONFIG_HOME")), wasSet_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
}

ConfigHomeGuard::~ConfigHomeGuard() {
  if (wasSet_) {
    qputenv("XDG_CONFIG_HOME", saved_);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
}

// Members start in declaration order, so config_ exists before configHome_ points XDG_CONFIG_HOME
// at it.
DialogSandbox::DialogSandbox()
    : configHome_(config_.path()),
      steps_(std::make_unique<FakeBuildSteps>()),
      savedCurrentDir_(QDir::currentPath()) {}

DialogSandbox::~DialogSandbox() {
  QDir::setCurrent(savedCurrentDir_);
}

bool DialogSandbox::EndBuilds() {
  steps_->OpenGate();
  return QTest::qWaitFor([] { return BuildInProgress.load() == 0; }, kBuildTimeoutMs);
}

}  // namespace panomix::app::test
