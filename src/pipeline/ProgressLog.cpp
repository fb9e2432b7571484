#include "pipeline/ProgressLog.h"

#include <cstdio>

#include "platform/StatusSink.h"

namespace panomix {
namespace {

struct ProgressLogState {
  std::FILE* log = nullptr;
  StatusSink* status = nullptr;
};

ProgressLogState& State() {
  static ProgressLogState state;
  return state;
}

void WriteLine(const char* text) {
  std::FILE* log = State().log;
  if (log == nullptr) return;
  std::fputs(text, log);
  std::fputc('\n', log);
  std::fflush(log);
}

}  // namespace

bool OpenProgressLog(const std::string& path) {
  CloseProgressLog();
  State().log = std::fopen(path.c_str(), "w");
  return State().log != nullptr;
}

void CloseProgressLog() {
  if (State().log != nullptr) std::fclose(State().log);
  State().log = nullptr;
}

bool ProgressLogIsOpen() {
  return State().log != nullptr;
}

void SetProgressStatusSink(StatusSink* sink) {
  State().status = sink;
}

void ReportProgress(const char* text) {
  WriteLine(text);
  if (State().status != nullptr) State().status->SetStatusText(text);
}

void ReportErrorReason(const char* text) {
  WriteLine(text);
  if (State().status != nullptr) State().status->ShowErrorReason(text);
}

void ReportError(const char* text) {
  WriteLine(text);
  CloseProgressLog();
  if (State().status != nullptr) State().status->ShowErrorAndWait(text);
}

}  // namespace panomix
