#include "pipeline/ProgressLog.h"

#include "platform/StatusSink.h"

namespace panomix {

bool ProgressLog::Open(const std::string& path) {
  Close();
  log_ = std::fopen(path.c_str(), "w");
  return log_ != nullptr;
}

void ProgressLog::Close() {
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
}

void ProgressLog::WriteLine(const char* text) {
  if (log_ == nullptr) return;
  std::fputs(text, log_);
  std::fputc('\n', log_);
  std::fflush(log_);
}

void ProgressLog::ReportProgress(const char* text) {
  WriteLine(text);
  if (status_ != nullptr) status_->SetStatusText(text);
}

void ProgressLog::ReportErrorReason(const char* text) {
  WriteLine(text);
  if (status_ != nullptr) status_->ShowErrorReason(text);
}

void ProgressLog::ReportError(const char* text) {
  WriteLine(text);
  Close();
  if (status_ != nullptr) status_->ShowErrorAndWait(text);
}

}  // namespace panomix
