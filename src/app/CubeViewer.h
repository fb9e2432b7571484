#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>

#include "view/Render.h"
#include "view/ViewCube.h"

namespace panomix {
class CubeFileReader;
}

namespace panomix::app {

// The cube number that asks the viewer for the first cube of the file it can show.
inline constexpr int kFirstCubeShown = 0;

// A window onto a cube file, seen from the centre of one of its cubes. Drag or the arrow
// keys look around, the wheel or + and - zoom, Page Up and Page Down change the cube,
// Home looks ahead again. Frames are drawn on the CPU by the cube renderer.
class CubeViewer final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMinFov = 30;
  static constexpr double kMaxFov = 120;
  static constexpr double kKeyStep = 5;   // degrees per arrow key press
  static constexpr double kZoomStep = 5;  // degrees of field of view per wheel notch or key

  explicit CubeViewer(QWidget* parent = nullptr);
  ~CubeViewer() override;

  // Reads the cube file at `path` and shows cube `cube` (kFirstCubeShown: the first cube
  // that can be shown). False, with the reader's reason in `why`, when the file cannot be
  // read at all, holds no cube to show, or has no readable cube `cube`; a damaged file that
  // can be read opens and the overlay says what is wrong.
  bool Open(const QString& path, int cube, QString& why);

  // Shows cube `number` (1 to N); false when the file holds no readable cube of it.
  bool ShowCube(int number);

  int CubeNumber() const { return view_.number; }
  const ViewAngles& Angles() const { return angles_; }
  // Sets the view; yaw is brought into -180 to 180, pitch and field of view are clamped.
  void SetAngles(double yaw, double pitch, double fov);
  // The overlay's lines: cube, format, angles, and what is wrong with the file.
  QString OverlayText() const;
  // What is wrong with the file, or empty for a valid one.
  const QString& Damage() const { return damage_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void StepCube(int direction);
  void RenderFrame();

  std::unique_ptr<CubeFileReader> reader_;
  QString path_;
  QString damage_;
  ViewCube view_;
  ViewAngles angles_;
  RgbImage frame_;
  bool frameStale_ = true;
  bool dragging_ = false;
  QPoint dragFrom_;
  int threads_ = 1;
};

}  // namespace panomix::app
