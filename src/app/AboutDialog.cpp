/*
 * Builds the about box once, in its constructor: the program icon on the left spanning two rows,
 * the version and purpose lines beside it, and an OK button at the top right that accepts the
 * dialog. Each widget gets an object name so it can be found by name, and the dialog is fixed to
 * the size its filled grid asks for.
 */
#include "app/AboutDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/ProgramIcon.h"

namespace panomix::app {
namespace {

constexpr int kIconSize = 32;

// The label is owned by `parent`, and plain text keeps characters in `text` from being read as
// markup.
QLabel* PlainLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About panomix"));
  setWindowIcon(ProgramIcon());

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("programIcon"));
  icon->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  QLabel* version =
      PlainLabel(QStringLiteral("panomix Version " PANOMIX_VERSION), "versionLine", this);
  QLabel* purpose =
      PlainLabel(QStringLiteral("Builds cube files from 360\u00B0 photos or cube faces.\n"
                                "Released under the MIT licence."),
                 "purposeLine", this);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->addWidget(icon, 0, 0, 2, 1);
  grid->addWidget(version, 0, 1);
  grid->addWidget(purpose, 1, 1);
  // The OK button sits in a third column, aligned to the top so it does not stretch over both text
  // rows.
  grid->addWidget(ok, 0, 2, Qt::AlignTop);
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(12);
  // Set only after the grid holds every widget, since the size hint comes from the layout's
  // contents.
  setFixedSize(sizeHint());
}

}  // namespace panomix::app
