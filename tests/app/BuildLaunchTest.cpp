// The dialog's worker thread entry: it runs the launch record's build, a photo as a
// panorama beside it, and clears the dialog's flag once the build has ended.
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/BuildLaunch.h"
#include "cubefile/CubeFileReader.h"
#include "image/Tga.h"
#include "pixel/PixelFormat.h"
#include "platform/StatusSink.h"
#include "support/TestSupport.h"

namespace panomix::app::test {
namespace {

// Keeps each error the build reports and ignores status text.
class RecordingSink final : public StatusSink {
 public:
  void SetStatusText(const std::string&) override {}
  void ShowErrorAndWait(const std::string& text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

// Any 2:1 picture builds.
void WritePanorama(const std::string& path) {
  // 512 x 256 mid-grey pixels, three bytes each.
  const std::vector<std::uint8_t> grey(std::size_t{512} * 256 * 3, 128);
  QVERIFY(TgaWrite24(grey.data(), 512, 256, 0, path.c_str()) == 1);
}

class BuildLaunchTest : public QObject {
  Q_OBJECT

 private slots:
  void runsTheLaunchRecordsBuildAndClearsTheFlag() {
    QTemporaryDir dir;
    const std::string absent = dir.path().toStdString() + "/absent.ini";
    RecordingSink sink;
    BuildLaunchRecord& record = GlobalLaunchRecord();
    record.path = absent;
    record.statusWindow = &sink;
    // Set as the dialog sets it before starting the thread, so the test sees BuildThreadProc clear
    // it even when the build fails.
    BuildInProgress = 1;
    // There is no INI file at that path, so the build fails and reports one error naming it.
    QVERIFY(!BuildThreadProc(&record));
    QCOMPARE(BuildInProgress.load(), 0);
    QCOMPARE(sink.errors, std::vector<std::string>{"could not open " + absent + "!"});
    // The record is global: it is reset so that no later test finds this sink, which ends with the
    // test.
    record = BuildLaunchRecord();
  }

  void buildsADroppedPhotoBesideIt() {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    WritePanorama(folder + "/room.tga");
    BuildLaunchRecord record;
    record.path = folder + "/room.tga";
    int flagWhenFinished = -1;
    record.finished = [&flagWhenFinished](bool built) {
      // Captures the flag at the moment finished is called; -2 marks a call that reported no
      // build.
      flagWhenFinished = built ? BuildInProgress.load() : -2;
    };
    BuildInProgress = 1;
    QVERIFY(BuildThreadProc(&record));
    QCOMPARE(flagWhenFinished, 0);  // cleared before the dialog hears of the end
    QVERIFY(panomix::test::FileExists(folder + "/panomix.log"));

    CubeFileReader reader;
    // The cube file is expected beside the photo, named after it with .cub.
    QVERIFY(reader.ReadFile(folder + "/room.cub"));
    QVERIFY(reader.Valid());
    QCOMPARE(reader.CubeCount(), std::size_t{1});
    // One photo gives one cube in the CompressedLZWPal8 format.
    QCOMPARE(reader.Cubes()[0].format, CubeFormatFromName("CompressedLZWPal8"));
  }
};

}  // namespace

int RunBuildLaunchTests(int argc, char** argv) {
  BuildLaunchTest suite;
  return QTest::qExec(&suite, argc, argv);
}

}  // namespace panomix::app::test

#include "BuildLaunchTest.moc"
