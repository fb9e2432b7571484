// The cube viewer under the offscreen platform: keys, wheel and drag move the view within
// its limits, Page Up and Down change the cube, damaged files open and say so.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "AppTestSupport.h"
#include "app/CubeViewer.h"
#include "cubefile/CubeFileTestSupport.h"
#include "support/TestSupport.h"

namespace panomix::app::test {
namespace {

// dir_ belongs to the suite object, so every test writes into one folder, and two.cub is rewritten
// by each test that needs it.
class CubeViewerTest : public QObject {
  Q_OBJECT

  QString WriteCubes(const QString& name, std::size_t cutFromEnd = 0) {
    panomix::test::MapHolder map = panomix::test::SixteenColors();
    // Two cubes in different formats, with tiles on all six faces, so Page Up and Page Down have
    // somewhere to go and the overlay names each format.
    panomix::test::CubeHolder first = panomix::test::MakeCube(kFormatUncompressed888);
    panomix::test::CubeHolder second = panomix::test::MakeCube(kFormatCompressedLZW565);
    for (int face = 1; face <= 6; ++face) {
      panomix::test::AddTiles(*first, face, 0xFFFF, 0x0F0F);
      panomix::test::AddTiles(*second, face, 0xFFFF);
    }
    std::vector<std::uint8_t> bytes =
        panomix::test::WriteCubeFile(*map, {{first.get(), 0}, {second.get(), 0}});
    // cutFromEnd drops bytes from the end to damage the file; it must be at most the file's size.
    bytes.resize(bytes.size() - cutFromEnd);
    const QString path = dir_.filePath(name);
    panomix::test::WriteFile(QFile::encodeName(path).toStdString(), bytes);
    return path;
  }

  void Open(CubeViewer& viewer, const QString& path) {
    QString why;
    // On failure QVERIFY2 returns only from this helper, printing the viewer's reason.
    QVERIFY2(viewer.Open(path, 1, why), qPrintable(why));
    // A known size fixes the per-pixel drag turn, and waiting for an exposed window makes grabs
    // and key clicks reach a shown widget.
    viewer.resize(320, 200);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
  }

  static void Wheel(CubeViewer& viewer, int angleDelta) {
    const QPointF at(50, 50);
    // Only the vertical angle delta is set, with no pixel delta, buttons or modifiers, and the
    // event is sent straight to the viewer.
    QWheelEvent event(at, viewer.mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer, &event);
  }

  static void Press(CubeViewer& viewer, Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i)
      QTest::keyClick(&viewer, key);
  }

  QTemporaryDir dir_;

 private slots:
  void keysTurnAndZoomWithinTheirLimits() {
    CubeViewer viewer;
    Open(viewer, WriteCubes(QStringLiteral("two.cub")));
    const QImage ahead = viewer.grab().toImage();

    Press(viewer, Qt::Key_Right);
    QCOMPARE(viewer.Angles().yaw, CubeViewer::kKeyStep);
    QVERIFY(viewer.grab().toImage() != ahead);
    Press(viewer, Qt::Key_Left, 3);
    // One step right, then three left, leaves the view two steps left of ahead.
    QCOMPARE(viewer.Angles().yaw, -2 * CubeViewer::kKeyStep);
    // Yaw goes round; pitch stops straight up and straight down.
    Press(viewer, Qt::Key_Left, 72);
    // This holds only if 72 key steps make whole turns.
    QCOMPARE(viewer.Angles().yaw, -2 * CubeViewer::kKeyStep);
    Press(viewer, Qt::Key_Up, 30);
    // Thirty steps up from level are enough to reach the clamp.
    QCOMPARE(viewer.Angles().pitch, 90.0);
    Press(viewer, Qt::Key_Down, 40);
    QCOMPARE(viewer.Angles().pitch, -90.0);

    Press(viewer, Qt::Key_Plus, 20);
    QCOMPARE(viewer.Angles().fov, CubeViewer::kMinFov);
    Press(viewer, Qt::Key_Minus, 30);
    QCOMPARE(viewer.Angles().fov, CubeViewer::kMaxFov);

    // Home sets yaw and pitch to 0 and widens to kMaxFov, which the overlay shows as 120.0, rather
    // than the 90 the viewer opens with.
    Press(viewer, Qt::Key_Home);
    QCOMPARE(viewer.Angles().yaw, 0.0);
    QCOMPARE(viewer.Angles().pitch, 0.0);
    QCOMPARE(viewer.Angles().fov, CubeViewer::kMaxFov);
    QVERIFY(viewer.OverlayText().contains(QStringLiteral("field of view 120.0")));
  }

  void wheelZoomsAndDragTurns() {
    CubeViewer viewer;
    Open(viewer, WriteCubes(QStringLiteral("two.cub")));
    Wheel(viewer, 120);  // one notch away from the user: closer
    // The viewer opens at 90 and each notch moves by kZoomStep, so three notches out land two
    // steps beyond 90, and a hundred notches in stop at kMinFov.
    QCOMPARE(viewer.Angles().fov, 90 - CubeViewer::kZoomStep);
    Wheel(viewer, -3 * 120);
    QCOMPARE(viewer.Angles().fov, 90 + 2 * CubeViewer::kZoomStep);
    Wheel(viewer, 100 * 120);
    QCOMPARE(viewer.Angles().fov, CubeViewer::kMinFov);

    // Dragging 64 pixels to the right pulls the picture along: the view turns left by
    // 64 pixels' worth of the field of view; dragging down looks up.
    const double perPixel = viewer.Angles().fov / viewer.width();
    QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The cursor moves 64 right and 32 down from the press.
    QTest::mouseMove(&viewer, QPoint(164, 132));
    QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(164, 132));
    // Compared within 1e-9 because the angles are computed in floating point.
    QVERIFY(std::fabs(viewer.Angles().yaw + 64 * perPixel) < 1e-9);
    QVERIFY(std::fabs(viewer.Angles().pitch - 32 * perPixel) < 1e-9);
  }

  void pageKeysChangeTheCube() {
    CubeViewer viewer;
    Open(viewer, WriteCubes(QStringLiteral("two.cub")));
    QCOMPARE(viewer.CubeNumber(), 1);
    QVERIFY(viewer.OverlayText().startsWith(QStringLiteral("Cube 1 of 2, Uncompressed888\n")));
    Press(viewer, Qt::Key_PageDown);
    QCOMPARE(viewer.CubeNumber(), 2);
    QVERIFY(viewer.OverlayText().startsWith(QStringLiteral("Cube 2 of 2, CompressedLZW565\n")));
    // Page Down on the last cube stays there, and two Page Ups from cube 2 stop at cube 1.
    Press(viewer, Qt::Key_PageDown);
    QCOMPARE(viewer.CubeNumber(), 2);
    Press(viewer, Qt::Key_PageUp, 2);
    QCOMPARE(viewer.CubeNumber(), 1);
    QVERIFY(viewer.Damage().isEmpty());
  }

  void damagedFileOpensAndSaysWhatIsWrong() {
    CubeViewer viewer;
    // With 3000 bytes cut from the end, the file still opens and the damage is reported.
    Open(viewer, WriteCubes(QStringLiteral("cut.cub"), 3000));
    QVERIFY(viewer.Damage().startsWith(QStringLiteral("Damaged file, 1 problem; the first: ")));
    QVERIFY(viewer.OverlayText().endsWith(viewer.Damage()));
  }

  void unreadableFileIsRefusedWithTheReadersReason() {
    CubeViewer viewer;
    QString why;
    QVERIFY(!viewer.Open(dir_.filePath(QStringLiteral("missing.cub")), 1, why));
    QVERIFY2(why.contains(QStringLiteral("cannot open")), qPrintable(why));
    // Read, but without a cube to show.
    const QString header = dir_.filePath(QStringLiteral("header.cub"));
    // Four bytes open as a file but hold no readable cube.
    WriteTextFile(header, "abcd");
    QVERIFY(!viewer.Open(header, 1, why));
    QVERIFY2(why.startsWith(QStringLiteral("no cube of the file can be read: ")), qPrintable(why));
  }

  // A cube asked for by number is shown or refused, never swapped for another.
  void aCubeTheFileLacksIsRefused() {
    const QString two = WriteCubes(QStringLiteral("two.cub"));
    CubeViewer viewer;
    QString why;
    QVERIFY(!viewer.Open(two, 3, why));
    QCOMPARE(why, QStringLiteral("the file has no readable cube 3 (its cube table lists 2); "
                                 "choose another with --cube"));
    // Only numbers within the table open; kFirstCubeShown gives cube 1.
    QVERIFY(viewer.Open(two, kFirstCubeShown, why));
    QCOMPARE(viewer.CubeNumber(), 1);
    QVERIFY(viewer.Open(two, 2, why));
    QCOMPARE(viewer.CubeNumber(), 2);
  }
};

}  // namespace

int RunCubeViewerTests(int argc, char** argv) {
  CubeViewerTest suite;
  return QTest::qExec(&suite, argc, argv);
}

}  // namespace panomix::app::test

#include "CubeViewerTest.moc"
