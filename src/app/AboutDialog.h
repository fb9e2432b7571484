#pragma once

#include <QDialog>

namespace panomix::app {

// "About panomix": the program icon, the version line and one line on what it does.
class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace panomix::app
