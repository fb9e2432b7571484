/*
 * Tests where the settings file lives and how the last ini path is saved to it and read back. The
 * path follows an absolute XDG_CONFIG_HOME and otherwise falls back to HOME/.config.
 * EnvironmentGuard and ConfigHomeGuard change the environment only for the length of one test. The
 * saving tests check the exact bytes of the file, the permissions of the folder they create, and
 * that refused values leave the old content in place.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "app/Settings.h"

namespace panomix::app::test {
namespace {

// Sets or clears an environment variable while it lives.
class EnvironmentGuard {
 public:
  // A null value unsets the variable. wasSet_ is needed because qgetenv returns an empty array
  // both for an unset variable and for one set to an empty string.
  EnvironmentGuard(const char* name, const QByteArray* value)
      : name_(name), saved_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {
    if (value != nullptr) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  // Puts back the exact earlier state: the old value, or no variable at all.
  ~EnvironmentGuard() {
    if (wasSet_) {
      qputenv(name_, saved_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  QByteArray saved_;
  bool wasSet_;
};

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // Only an absolute XDG_CONFIG_HOME is used. Unset, empty and relative values all fall back to
  // the fixed HOME.
  void filePathFollowsXdgConfigHome_data() {
    QTest::addColumn<bool>("xdgSet");
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("expected");
    const QString fromHome = QStringLiteral("/home/someone/.config/panomix/panomix.ini");
    QTest::newRow("absolute") << true << QByteArray("/cfg")
                              << QStringLiteral("/cfg/panomix/panomix.ini");
    QTest::newRow("unset") << false << QByteArray() << fromHome;
    // Set but empty: qputenv gets an empty value, and the result must still come from HOME.
    QTest::newRow("empty") << true << QByteArray() << fromHome;
    QTest::newRow("relative is ignored") << true << QByteArray("cfg") << fromHome;
  }

  void filePathFollowsXdgConfigHome() {
    QFETCH(bool, xdgSet);
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);
    // HOME is fixed so the fallback path can be compared exactly.
    const QByteArray home("/home/someone");
    EnvironmentGuard homeGuard("HOME", &home);
    // Guards are destroyed in reverse order, so XDG_CONFIG_HOME is restored before HOME.
    EnvironmentGuard xdgGuard("XDG_CONFIG_HOME", xdgSet ? &xdg : nullptr);
    QCOMPARE(QString::fromStdString(SettingsFilePath()), expected);
  }

  // The config home starts as a chain of folders that do not exist, so saving must create all of
  // them.
  void saveCreatesFoldersAndReadsBack() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString config = root.filePath(QStringLiteral("not/there/yet"));
    ConfigHomeGuard guard(config);
    const QString file = config + QStringLiteral("/panomix/panomix.ini");

    // With no file, reading gives an empty path and does not create the file, as the next check
    // shows.
    QCOMPARE(QString::fromStdString(ReadLastIniPath()), QString());
    QVERIFY(!QFile::exists(file));

    QVERIFY(SaveLastIniPath("/data/first.ini"));
    // The saved file is a single [Defaults] section holding the IniFileName key.
    QCOMPARE(ReadWholeFile(file), QByteArray("[Defaults]\nIniFileName=/data/first.ini\n"));
    // The folder made for the settings is the user's own.
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(config + QStringLiteral("/panomix")).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits; owner-only access is 0700.
    QCOMPARE(info.st_mode & 0777, 0700u);

    // A second save replaces the key; a path with blanks and a "%" comes back unchanged.
    QVERIFY(SaveLastIniPath("/data/my cubes/100% done.ini"));
    QCOMPARE(ReadWholeFile(file),
             QByteArray("[Defaults]\nIniFileName=/data/my cubes/100% done.ini\n"));
    QCOMPARE(QString::fromStdString(ReadLastIniPath()),
             QStringLiteral("/data/my cubes/100% done.ini"));
  }

  // Saving rewrites only the IniFileName value and keeps comments, other sections and their order.
  void saveKeepsOtherContent() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    ConfigHomeGuard guard(config.path());
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("panomix")));
    const QString file = config.filePath(QStringLiteral("panomix/panomix.ini"));
    WriteTextFile(file, "; kept\n[Window]\nx=3\n[Defaults]\nIniFileName=/old.ini\n");

    QVERIFY(SaveLastIniPath("/new.ini"));
    QCOMPARE(ReadWholeFile(file),
             QByteArray("; kept\n[Window]\nx=3\n[Defaults]\nIniFileName=/new.ini\n"));
  }

  // Each row must be refused. blockFolder puts a plain file where the settings folder should be.
  void refusedSaves_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("blockFolder");
    // Saving this value as-is would add lines to the file, including a second [Defaults] section.
    QTest::newRow("line feed") << QByteArray("/a\n[Defaults]\nIniFileName=/b.ini") << false;
    QTest::newRow("carriage return") << QByteArray("/a\r.ini") << false;
    // The folder cannot be created because a file already has its name.
    QTest::newRow("folder is a file") << QByteArray("/a.ini") << true;
  }

  // A refused save leaves the settings as they were.
  void refusedSaves() {
    QFETCH(QByteArray, value);
    QFETCH(bool, blockFolder);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    ConfigHomeGuard guard(config.path());
    const QString file = config.filePath(QStringLiteral("panomix/panomix.ini"));
    if (blockFolder) {
      WriteTextFile(config.filePath(QStringLiteral("panomix")), "not a folder");
    } else {
      QVERIFY(QDir(config.path()).mkpath(QStringLiteral("panomix")));
      WriteTextFile(file, "[Defaults]\nIniFileName=/old.ini\n");
    }

    // SaveLastIniPath reports the refusal by returning false.
    QVERIFY(!SaveLastIniPath(value.toStdString()));
    if (!blockFolder) {
      QCOMPARE(ReadWholeFile(file), QByteArray("[Defaults]\nIniFileName=/old.ini\n"));
    }
    // With the folder blocked there is no file to read, so the result is empty; otherwise the old
    // path is still there.
    QCOMPARE(QString::fromStdString(ReadLastIniPath()),
             blockFolder ? QString() : QStringLiteral("/old.ini"));
  }
};

}  // namespace

// Runs the settings tests with the command-line arguments passed through to QTest.
int RunSettingsTests(int argc, char** argv) {
  SettingsTest suite;
  return QTest::qExec(&suite, argc, argv);
}

}  // namespace panomix::app::test

#include "SettingsTest.moc"
