#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <string>

#include "platform/StatusSink.h"

class QLabel;
class QWidget;

namespace panomix::app {

// The dialog's status line and error box as the build's worker sees them. Widgets
// belong to the dialog's thread, so the worker's calls are carried there: the status
// text by a queued call, the error box by a blocking one, so that the worker waits
// until the box has been closed. The sink lives as long as its dialog, and the dialog
// outlives every build: leaving the program during a build ends the process at once.
class DialogStatusSink final : public StatusSink {
 public:
  // `statusLine` shows the reports; `boxOwner` owns the error box. `onStatus`, when given,
  // hears each status text on the dialog's thread after the line shows it.
  // `onTiles`, when given, hears each count of the current cube's tiles made, likewise.
  DialogStatusSink(QLabel* statusLine, QWidget* boxOwner,
                   std::function<void(const QString&)> onStatus = {},
                   std::function<void(int, int)> onTiles = {});

  void SetStatusText(const std::string& text) override;
  // The error box shows the reason on the line above the error itself.
  void ShowErrorReason(const std::string& text) override;
  void ShowErrorAndWait(const std::string& text) override;
  // In the status line, until the next report replaces it.
  void ShowWarning(const std::string& text) override;
  void ShowTileProgress(int made, int total) override;

 private:
  QLabel* statusLine_;
  QWidget* boxOwner_;
  std::function<void(const QString&)> onStatus_;
  std::function<void(int, int)> onTiles_;
  std::mutex reasonLock_;
  std::string reason_;  // the reason of the error about to be shown
};

}  // namespace panomix::app
