/*
 * A Qt widget that opens a cube file, loads one of its cubes into a ViewCube and draws perspective
 * frames of it on the CPU, with a text overlay on top. Open and ShowCube replace the cube shown,
 * and the input handlers change the view only through SetAngles. Both mark the frame stale and
 * schedule a repaint. paintEvent renders again only when the frame is stale or the widget's size
 * has changed. reader_ stays alive while a file is open, because ShowCube and StepCube load
 * further cubes from it.
 */
#include "app/CubeViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "cubefile/CubeFileReader.h"
#include "pixel/PixelFormat.h"
#include "platform/CpuCount.h"
#include "view/CubeFaces.h"

namespace panomix::app {
namespace {

constexpr int kOverlayMargin = 8;
constexpr int kOverlayPadding = 6;
constexpr int kWheelNotch = 120;  // angle delta of one notch, in eighths of a degree

// Used when the reader refuses or reports damage; a generic reason stands in when the reader
// listed no problem.
QString FirstProblem(const CubeFileReader& reader) {
  return reader.Problems().empty() ? QStringLiteral("the file cannot be read")
                                   : QString::fromStdString(reader.Problems().front().text);
}

QString FormatName(CubeFormat format) {
  const char* name = CubeFormatName(format);
  return name != nullptr ? QString::fromLatin1(name) : QStringLiteral("unknown format");
}

}  // namespace

CubeViewer::CubeViewer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cubeViewer"));
  setWindowTitle(QStringLiteral("Panomix viewer"));
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(160, 120);
  resize(960, 600);
  // Every pixel is painted by each frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The worker count handed to RenderView for each frame.
  threads_ = UsableCpuCount();
}

CubeViewer::~CubeViewer() = default;

bool CubeViewer::Open(const QString& path, int cube, QString& why) {
  // The file is read into a local reader, which is moved into reader_ only once a cube to show is
  // found, so a failed Open leaves the file already shown as it was.
  auto reader = std::make_unique<CubeFileReader>();
  if (!reader->ReadFile(QFile::encodeName(path).toStdString())) {
    why = FirstProblem(*reader);
    return false;
  }
  if (reader->Cubes().empty()) {
    why = QStringLiteral("no cube of the file can be read: ") + FirstProblem(*reader);
    return false;
  }
  // kFirstCubeShown picks the front of Cubes(), the first cube the reader could read.
  if (cube == kFirstCubeShown) {
    cube = reader->Cubes().front().number;
  } else if (reader->FindCube(cube) == nullptr) {
    why = QStringLiteral(
              "the file has no readable cube %1 (its cube table lists %2); choose "
              "another with --cube")
              .arg(cube)
              .arg(reader->CubeOffsets().size());
    return false;
  }
  reader_ = std::move(reader);
  path_ = path;
  damage_.clear();
  if (!reader_->Valid()) {
    // The count includes problems the reader did not list, e.g. 3 listed and 2 unlisted read "5
    // problems".
    const std::size_t count = reader_->Problems().size() + reader_->UnlistedProblems();
    damage_ = QStringLiteral(
                  "Damaged file, %1 problem%2; the first: %3\n"
                  "Tiles that cannot be read show as checkerboards; "
                  "panomix inspect lists every problem.")
                  .arg(count)
                  .arg(count == 1 ? "" : "s")
                  .arg(FirstProblem(*reader_));
  }
  ShowCube(cube);
  setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Panomix viewer"));
  return true;
}

bool CubeViewer::ShowCube(int number) {
  if (!reader_) return false;
  const CubeFileCube* cube = reader_->FindCube(number);
  if (cube == nullptr) return false;
  // Reset to a default ViewCube before loading, so nothing from the previous cube is carried into
  // the load.
  view_ = ViewCube();
  LoadViewCube(*reader_, *cube, view_);
  frameStale_ = true;
  update();
  return true;
}

void CubeViewer::StepCube(int direction) {
  if (!reader_) return;
  const auto& cubes = reader_->Cubes();
  for (std::size_t i = 0; i < cubes.size(); ++i) {
    if (cubes[i].number != view_.number) continue;
    // `direction` converts to an unsigned offset, so -1 at index 0 wraps to a huge value. The
    // single comparison then rejects both ends, and nothing changes at the first or last cube.
    const std::size_t next = i + direction;
    if (next < cubes.size()) ShowCube(cubes[next].number);
    return;
  }
}

void CubeViewer::SetAngles(double yaw, double pitch, double fov) {
  // std::remainder brings yaw into -180 to 180, e.g. 350 gives -10 and 190 gives -170.
  angles_.yaw = std::remainder(yaw, 360.0);
  angles_.pitch = std::clamp(pitch, -90.0, 90.0);
  angles_.fov = std::clamp(fov, kMinFov, kMaxFov);
  frameStale_ = true;
  update();
}

QString CubeViewer::OverlayText() const {
  QString text;
  if (reader_) {
    text = QStringLiteral("Cube %1 of %2, %3\n")
               .arg(view_.number)
               .arg(reader_->CubeCount())
               .arg(FormatName(view_.format));
  }
  text += QStringLiteral("yaw %1\u00B0  pitch %2\u00B0  field of view %3\u00B0")
              .arg(angles_.yaw, 0, 'f', 1)
              .arg(angles_.pitch, 0, 'f', 1)
              .arg(angles_.fov, 0, 'f', 1);
  if (!damage_.isEmpty()) text += QLatin1Char('\n') + damage_;
  return text;
}

void CubeViewer::RenderFrame() {
  // A resize alone forces a new frame, because the stored frame's size no longer matches the
  // widget.
  if (!frameStale_ && frame_.width == width() && frame_.height == height()) return;
  frameStale_ = false;
  // On a refused render the frame is emptied, so paintEvent fills the window with black instead.
  if (RenderView(view_, angles_, width(), height(), threads_, frame_) != RenderRefusal::kNone) {
    frame_ = RgbImage();
  }
}

void CubeViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  RenderFrame();
  if (frame_.width > 0) {
    // The QImage wraps frame_'s bytes, with rows of width * 3 bytes, and draws them directly;
    // frame_ is a member, so the bytes outlive the draw.
    const QImage image(frame_.rgb.data(), frame_.width, frame_.height, frame_.width * 3,
                       QImage::Format_RGB888);
    painter.drawImage(0, 0, image);
  } else {
    painter.fillRect(rect(), Qt::black);
  }
  const QString text = OverlayText();
  // The text may use the full width less the margins; the bottom edge is left where it is, so long
  // text can run to the window's bottom.
  const QRect room = rect().adjusted(kOverlayMargin + kOverlayPadding,
                                     kOverlayMargin + kOverlayPadding, -kOverlayMargin, 0);
  const QRect used =
      painter.fontMetrics().boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, text);
  // The translucent backdrop is the measured text area grown by the padding on every side.
  painter.fillRect(
      used.adjusted(-kOverlayPadding, -kOverlayPadding, kOverlayPadding, kOverlayPadding),
      QColor(0, 0, 0, 160));
  // Light orange text marks a damaged file.
  painter.setPen(damage_.isEmpty() ? Qt::white : QColor(255, 200, 120));
  painter.drawText(used, Qt::AlignLeft | Qt::TextWordWrap, text);
}

void CubeViewer::keyPressEvent(QKeyEvent* event) {
  const ViewAngles& a = angles_;
  switch (event->key()) {
    case Qt::Key_Left:
      SetAngles(a.yaw - kKeyStep, a.pitch, a.fov);
      break;
    case Qt::Key_Right:
      SetAngles(a.yaw + kKeyStep, a.pitch, a.fov);
      break;
    case Qt::Key_Up:
      SetAngles(a.yaw, a.pitch + kKeyStep, a.fov);
      break;
    case Qt::Key_Down:
      SetAngles(a.yaw, a.pitch - kKeyStep, a.fov);
      break;
    case Qt::Key_Plus:
    // Equal also zooms in, because + shares its key on common layouts; a smaller field of view is
    // a closer view.
    case Qt::Key_Equal:
      SetAngles(a.yaw, a.pitch, a.fov - kZoomStep);
      break;
    case Qt::Key_Minus:
      SetAngles(a.yaw, a.pitch, a.fov + kZoomStep);
      break;
    case Qt::Key_Home:
      // Looks straight ahead again but keeps the current zoom.
      SetAngles(0, 0, a.fov);
      break;
    case Qt::Key_PageUp:
      StepCube(-1);
      break;
    case Qt::Key_PageDown:
      StepCube(1);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void CubeViewer::wheelEvent(QWheelEvent* event) {
  // Rolling away from the user zooms in.
  const double notches = event->angleDelta().y() / static_cast<double>(kWheelNotch);
  SetAngles(angles_.yaw, angles_.pitch, angles_.fov - notches * kZoomStep);
  event->accept();
}

void CubeViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  dragFrom_ = event->position().toPoint();
}

void CubeViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // The picture follows the pointer: dragging to the right turns the view to the left.
  const QPoint at = event->position().toPoint();
  // Dragging across the full width turns the view by one field of view; the max of 1 keeps a
  // zero-width widget from dividing by zero.
  const double degreesPerPixel = angles_.fov / std::max(1, width());
  SetAngles(angles_.yaw - (at.x() - dragFrom_.x()) * degreesPerPixel,
            angles_.pitch + (at.y() - dragFrom_.y()) * degreesPerPixel, angles_.fov);
  // Moved to the pointer on each event, so each move applies only the distance since the last one.
  dragFrom_ = at;
}

void CubeViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace panomix::app
