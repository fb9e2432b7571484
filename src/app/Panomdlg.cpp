#include "app/Panomdlg.h"

#include <sys/stat.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/AboutDialog.h"
#include "app/BuildLaunch.h"
#include "app/CubeViewer.h"
#include "app/DialogHooks.h"
#include "app/DialogStatusSink.h"
#include "app/Panomix.h"
#include "app/ProgramIcon.h"
#include "app/Settings.h"
#include "cli/WebPictures.h"
#include "cli/WebTour.h"
#include "foundation/DebugOutput.h"
#include "foundation/IniKeys.h"
#include "foundation/Rounding.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/IniCheck.h"
#include "pipeline/PanoramaIni.h"
#include "platform/Profile.h"
#include "platform/WorkerThread.h"

namespace panomix::app {
namespace {

constexpr const char* kProcessingInProgress =
    "Processing in Progress!\n"
    "Press 'OK' to wait for processing to complete\n"
    "or press 'OK' and then 'Exit' to cancel processing";
constexpr const char* kNoIniFile =
    ".INI File must be specified.\nPlease specify the appropriate file";
constexpr const char* kIniNotFound =
    "\n.INI File not found.\nPlease verify that the correct path and filename are given";
constexpr const char* kBrowsedNotFound =
    "\nFile not found.\nPlease verify that the correct path and filename are given";
constexpr const char* kNoWorkerText = "Cannot start the build: no worker thread";
constexpr const char* kAboutEntry = "&About panomix...";
// Photos and INIs together first: either is built.
constexpr const char* kIniFilter =
    "Photos and Cube Specifiers (*.jpg *.jpeg *.png *.tif *.tiff *.tga *.ini);;"
    "Cube Specifier Files (*.ini);;360-degree Photos (*.jpg *.jpeg *.png *.tif *.tiff *.tga)";
constexpr const char* kQuitDuringBuild =
    "A build is running, and quitting now ends it: its cube file is not written.\n"
    "Quit anyway?";
constexpr const char* kBarFailed = "Failed";
constexpr const char* kIniSuffix = "ini";
constexpr const char* kPathPlaceholder =
    "path/to/cubes.ini or photo.jpg, or drop an INI file or a 360-degree photo here";
// More cubes than this are shown as this many: the bar only needs a range.
constexpr int kMostCubesShown = 1 << 20;

// The control sizes are kept in dialog units, which scale with the dialog's font: a
// quarter of the average character width across, an eighth of the line height down.
struct DialogUnits {
  explicit DialogUnits(const QFontMetrics& metrics)
      : baseX(metrics.horizontalAdvance(
                  QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
              52.0),
        baseY(metrics.height()) {}
  int X(int units) const { return RoundNonNegative<int>(units * baseX / 4); }
  int Y(int units) const { return RoundNonNegative<int>(units * baseY / 8); }
  double baseX;
  double baseY;
};

std::string LocalPath(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

QString ShownPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// What the build will open must be a file that opens for reading. A folder opens on
// Linux too, so it is ruled out here; a path with a NUL byte would name a shorter one.
bool IsReadableFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  struct stat info;
  const bool isFolder = ::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
  std::fclose(file);
  return !isFolder;
}

QPushButton* Button(const char* text, const char* name, int width, int height, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setMinimumSize(width, height);
  return button;
}

}  // namespace

Panomdlg::Panomdlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Panomix"));
  setWindowIcon(ProgramIcon());
  BuildLayout();
  statusSink_ = std::make_unique<DialogStatusSink>(
      statusLine_, this, [this](const QString& line) { ShowProgressLine(line); },
      [this](int made, int total) { ShowTilesMade(made, total); });
  setAcceptDrops(true);

  connect(browseButton_, &QPushButton::clicked, this, &Panomdlg::Browse);
  connect(processButton_, &QPushButton::clicked, this, [this] { Process(); });
  connect(exitButton_, &QPushButton::clicked, this, &Panomdlg::reject);
  connect(viewButton_, &QPushButton::clicked, this, &Panomdlg::ViewBuiltFile);
  connect(webButton_, &QPushButton::clicked, this, &Panomdlg::ExportBuiltWebPage);
  connect(openFolderButton_, &QPushButton::clicked, this, &Panomdlg::OpenBuiltFolder);

  // Window managers own the window menu, so the About entry sits in the dialog's
  // context menu and on F1.
  auto* about = new QAction(QString::fromLatin1(kAboutEntry), this);
  about->setObjectName(QStringLiteral("aboutAction"));
  about->setShortcut(QKeySequence(Qt::Key_F1));
  about->setShortcutContext(Qt::WindowShortcut);
  connect(about, &QAction::triggered, this, &Panomdlg::ShowAbout);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  ShowStartPath();
  pathEdit_->setFocus();
}

Panomdlg::~Panomdlg() = default;

void Panomdlg::BuildLayout() {
  const DialogUnits du(fontMetrics());
  browseButton_ = Button(".INI &file", "browseButton", du.X(65), du.Y(15), this);
  processButton_ = Button("&Process", "processButton", du.X(50), du.Y(14), this);
  exitButton_ = Button("E&xit", "exitButton", du.X(50), du.Y(14), this);
  processButton_->setDefault(true);

  pathEdit_ = new QLineEdit(this);
  pathEdit_->setObjectName(QStringLiteral("pathEdit"));
  pathEdit_->setMinimumWidth(du.X(222));
  pathEdit_->setPlaceholderText(QString::fromLatin1(kPathPlaceholder));
  pathLabel_ = new QLabel(QStringLiteral("Photo or cube &specifier to build:"), this);
  pathLabel_->setObjectName(QStringLiteral("pathLabel"));
  pathLabel_->setBuddy(pathEdit_);

  auto* statusGroup = new QGroupBox(QStringLiteral("Status"), this);
  statusGroup->setObjectName(QStringLiteral("statusGroup"));
  statusLine_ = new QLabel(statusGroup);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  statusLine_->setTextFormat(Qt::PlainText);
  statusLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A long report is cut at the edge instead of widening the dialog.
  statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  statusLine_->setMinimumSize(du.X(100), du.Y(12));
  progressBar_ = new QProgressBar(statusGroup);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  builtLabel_ = new QLabel(statusGroup);
  builtLabel_->setObjectName(QStringLiteral("builtLabel"));
  builtLabel_->setTextFormat(Qt::PlainText);
  builtLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  builtLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  openFolderButton_ = Button("&Open folder", "openFolderButton", du.X(50), du.Y(12), statusGroup);
  openFolderButton_->setToolTip(QStringLiteral("Show the cube file in the file manager"));
  viewButton_ = Button("&View", "viewButton", du.X(40), du.Y(12), statusGroup);
  viewButton_->setToolTip(QStringLiteral("Look around inside the cube file just built"));
  webButton_ = Button("Export &web page...", "webButton", du.X(70), du.Y(12), statusGroup);
  webButton_->setToolTip(
      QStringLiteral("Write one web page that shows the cube file just built in any browser"));
  auto* builtRow = new QHBoxLayout;
  builtRow->addWidget(builtLabel_, 1);
  builtRow->addWidget(openFolderButton_);
  builtRow->addWidget(viewButton_);
  builtRow->addWidget(webButton_);
  auto* statusLayout = new QVBoxLayout(statusGroup);
  statusLayout->addWidget(statusLine_);
  statusLayout->addWidget(progressBar_);
  statusLayout->addLayout(builtRow);
  statusLayout->addStretch(1);

  // Process beside the path; Exit below it, level with the top of the status frame.
  auto* grid = new QGridLayout(this);
  grid->addWidget(pathLabel_, 0, 1);
  grid->addWidget(browseButton_, 1, 0);
  grid->addWidget(pathEdit_, 1, 1);
  grid->addWidget(processButton_, 1, 2);
  grid->addWidget(statusGroup, 2, 0, 1, 2);
  grid->addWidget(exitButton_, 2, 2, Qt::AlignTop);
  grid->setColumnStretch(1, 1);
  // The room kept for the bar and the written path stays inside the status frame.
  grid->setRowStretch(2, 1);

  setTabOrder(pathEdit_, processButton_);
  setTabOrder(processButton_, browseButton_);
  setTabOrder(browseButton_, openFolderButton_);
  setTabOrder(openFolderButton_, viewButton_);
  setTabOrder(viewButton_, webButton_);
  setTabOrder(webButton_, exitButton_);

  // Wider, yes; taller would only add empty space.
  // The height leaves room for the progress bar and the written path, which show only
  // once a build has started.
  const QSize natural = sizeHint();
  setMinimumSize(natural);
  setMaximumHeight(natural.height());
  resize(natural);
  progressBar_->hide();
  builtLabel_->hide();
  openFolderButton_->hide();
  viewButton_->hide();
  webButton_->hide();
}

void Panomdlg::ShowStartPath() {
  const std::string last = ReadLastIniPath();
  if (!last.empty()) pathEdit_->setText(ShownPath(last));
}

Panomdlg::ProcessResult Panomdlg::Process() {
  auto refuse = [this](ProcessResult why, const QString& text) {
    ShowMessageBox(this, MessageBoxKind::kWarning, text);
    return lastProcessResult_ = why;
  };
  if (BuildInProgress.load() != 0) {
    return refuse(ProcessResult::kBuildInProgress, QString::fromLatin1(kProcessingInProgress));
  }
  // The whole text is taken: a path cut to a fixed length could name another file.
  const QString text = pathEdit_->text();
  if (text.isEmpty()) return refuse(ProcessResult::kNoPath, QString::fromLatin1(kNoIniFile));
  const std::string path = LocalPath(text);
  if (!IsReadableFile(path)) {
    return refuse(ProcessResult::kFileNotFound, text + QString::fromLatin1(kIniNotFound));
  }

  // A photo has no specifier to check: the build makes one that needs none.
  const bool panorama = IsImageFile(path);
  if (!panorama && !WarningsAccepted(path)) return lastProcessResult_ = ProcessResult::kCancelled;

  if (!SaveLastIniPath(path)) {
    DebugOutput("panomix: cannot remember the path in " + SettingsFilePath() + "\n");
  }
  BuildLaunchRecord& record = GlobalLaunchRecord();
  record.path = path;
  record.statusWindow = statusSink_.get();
  record.steps = buildSteps_;
  // The build makes the INI path absolute against today's folder, and so does this.
  const QString cubeFile =
      ShownPath(CubeFilePathFor(LocalPath(QFileInfo(text).absoluteFilePath())));
  record.finished = [this, cubeFile](bool built) {
    QMetaObject::invokeMethod(
        viewButton_, [this, cubeFile, built] { BuildFinished(built, cubeFile); },
        Qt::QueuedConnection);
  };
  ShowBuildStarting(path, panorama);
  BuildInProgress = 1;
  if (!StartDetachedThread([] { BuildThreadProc(&GlobalLaunchRecord()); })) {
    BuildInProgress = 0;
    statusLine_->setText(QString::fromLatin1(kNoWorkerText));
    return lastProcessResult_ = ProcessResult::kNoWorker;
  }
  return lastProcessResult_ = ProcessResult::kStarted;
}

void Panomdlg::Browse() {
  OpenFileRequest request;
  request.owner = this;
  request.filter = QString::fromLatin1(kIniFilter);
  request.defaultSuffix = QString::fromLatin1(kIniSuffix);
  if (!pathEdit_->text().isEmpty()) {
    request.startFolder = QFileInfo(pathEdit_->text()).absolutePath();
  }
  for (;;) {
    const QString chosen = AskForFileToOpen(request);
    if (chosen.isEmpty()) return;
    if (IsReadableFile(LocalPath(chosen))) {
      pathEdit_->setText(chosen);
      return;
    }
    ShowMessageBox(this, MessageBoxKind::kWarning, chosen + QString::fromLatin1(kBrowsedNotFound));
  }
}

// The check's warnings, before anything is started: a key the build would not read, a
// sample it would skip. Errors are left to the build, whose box says them.
bool Panomdlg::WarningsAccepted(const std::string& path) {
  QString warnings;
  for (const Finding& finding : CheckIni(path, CheckDepth::kQuick)) {
    if (finding.severity != FindingSeverity::kWarning) continue;
    warnings += QStringLiteral("\n- ") + QString::fromStdString(FindingText(finding));
  }
  if (warnings.isEmpty()) return true;
  return AskToGoOn(this,
                   QStringLiteral("The INI file may not give what you meant:") + warnings +
                       QStringLiteral("\n\nBuild it as it is, or cancel and edit it?"),
                   QStringLiteral("&Build anyway"));
}

void Panomdlg::ShowBuildStarting(const std::string& path, bool panorama) {
  statusLine_->clear();
  Profile ini;
  const int cubes =
      panorama ? 1
      : ini.Load(path)
          ? std::clamp(ini.GetInt(ini_keys::kGeneral, ini_keys::kTotalCubes, 0), 0, kMostCubesShown)
          : 0;
  progress_ = ProgressForCubes(cubes);
  progressBar_->setRange(0, progress_.steps);
  progressBar_->setValue(0);
  progressBar_->resetFormat();
  progressBar_->show();
  builtLabel_->hide();
  openFolderButton_->hide();
  viewButton_->hide();
  webButton_->hide();
}

void Panomdlg::ShowProgressLine(const QString& line) {
  progress_ = AfterLine(progress_, line);
  progressBar_->setValue(progress_.done);
}

void Panomdlg::ShowTilesMade(int made, int total) {
  progress_ = AfterTiles(progress_, made, total);
  progressBar_->setValue(progress_.done);
}

void Panomdlg::BuildFinished(bool built, const QString& cubeFile) {
  builtCubeFile_ = built ? cubeFile : QString();
  if (built) {
    progressBar_->setValue(progress_.steps);
    builtLabel_->setText(QStringLiteral("Wrote ") + cubeFile);
  } else {
    // Where it stopped stays in view, said to be a failure rather than a pause.
    progressBar_->setFormat(QString::fromLatin1(kBarFailed));
  }
  builtLabel_->setVisible(built);
  openFolderButton_->setVisible(built);
  viewButton_->setVisible(built);
  webButton_->setVisible(built);
}

void Panomdlg::OpenBuiltFolder() {
  if (builtCubeFile_.isEmpty()) return;
  const QString folder = QFileInfo(builtCubeFile_).absolutePath();
  if (!ShowFolderInFileManager(folder)) {
    statusLine_->setText(QStringLiteral("No file manager could be started to show ") + folder +
                         QStringLiteral("; the cube file is ") + builtCubeFile_);
  }
}

namespace {

// The one local file that a drag carries, or "".
QString DraggedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void Panomdlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Panomdlg::dropEvent(QDropEvent* event) {
  const QString file = DraggedFile(event->mimeData());
  if (file.isEmpty()) return;
  pathEdit_->setText(file);
  pathEdit_->setFocus();
  event->acceptProposedAction();
}

void Panomdlg::ViewBuiltFile() {
  auto* viewer = new CubeViewer(this);
  viewer->setWindowFlag(Qt::Window);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  QString why;
  if (builtCubeFile_.isEmpty() || !viewer->Open(builtCubeFile_, 1, why)) {
    delete viewer;
    ShowMessageBox(this, MessageBoxKind::kWarning,
                   builtCubeFile_ + QStringLiteral("\nCannot be viewed: ") + why +
                       QStringLiteral("\nPlease build the cube file again"));
    return;
  }
  viewer->show();
}

void Panomdlg::ExportBuiltWebPage() {
  if (builtCubeFile_.isEmpty()) return;
  OpenFileRequest request;
  request.owner = this;
  request.filter = QStringLiteral("Web Pages (*.html)");
  request.defaultSuffix = QStringLiteral("html");
  const QFileInfo cube(builtCubeFile_);
  request.startFolder = cube.absolutePath();
  request.suggested =
      cube.absolutePath() + QLatin1Char('/') + cube.completeBaseName() + QStringLiteral(".html");
  const QString page = AskForFileToSave(request);
  if (page.isEmpty()) return;
  cli::WebTourOptions options;
  options.quality = cli::kDefaultWebQuality;
  cli::WebTourReport report;
  std::string why;
  if (QFileInfo(page) == cube) {
    why = "that is the cube file itself";
  } else if (cli::ExportWebTour(LocalPath(builtCubeFile_), options, false, LocalPath(page), report,
                                why)) {
    builtLabel_->setText(QStringLiteral("Wrote ") + page);
    if (report.problems.empty()) return;
    why = std::to_string(report.problems.size()) +
          " problems of the cube file, which the page lists: " + report.problems.front();
  }
  ShowMessageBox(this, MessageBoxKind::kError,
                 page + QStringLiteral("\nThe web page: ") + QString::fromStdString(why));
}

void Panomdlg::ShowAbout() {
  AboutDialog about(this);
  about.exec();
}

void Panomdlg::keyPressEvent(QKeyEvent* event) {
  // Escape is easily pressed by mistake; Exit and the close box end a build as they did.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      BuildInProgress.load() != 0 &&
      !AskToGoOn(this, QString::fromLatin1(kQuitDuringBuild), QStringLiteral("&Quit"))) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Panomdlg::reject() {
  // The worker cannot be stopped, and the process's static objects (the launch record,
  // the progress log, the toolkit) must not be torn down under it.
  if (BuildInProgress.load() != 0) EndProgramNow();
  QDialog::reject();
}

}  // namespace panomix::app
