#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The program itself, started over a support folder of the test's own.
class TestStartup : public QObject {
  Q_OBJECT

  struct Run {
    int exitCode = -1;
    QString output;
  };

  static Run runProgram(const QString& dataHome) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // No session bus: the key goes to the support folder, away from any real keyring.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PELMORA_EXECUTABLE), QStringList());
    if (!process.waitForFinished(30000)) process.kill();
    return Run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
  }

  static void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

 private slots:
  void corruptStoreIsKeptAsideAndTheProgramStarts() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("pelmora/preferences.json"));
    writeFile(store, "{\"alias\": ");
    const Run run = runProgram(home.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("[WARNING] [Init] The preference store was unreadable")),
             qPrintable(run.output));
    const QStringList backups = QDir(home.filePath(QStringLiteral("pelmora")))
                                    .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QVERIFY(run.output.contains(backups.first()));
    QVERIFY(QFileInfo::exists(store));
  }

  void corruptPairedDeviceIsSkippedAndTheProgramStarts() {
    QTemporaryDir home;
    const QByteArray good =
        R"({\"id\":\"1\",\"fingerprint\":\"F\",\"ip\":\"10.0.0.2\",\"port\":41284,\"alias\":\"A\",\"deviceType\":\"linux\"})";
    writeFile(home.filePath(QStringLiteral("pelmora/preferences.json")),
              "{\"version\": 3, \"devices\": [\"{\\\"id\\\": 5\", \"" + good + "\"]}");
    const Run run = runProgram(home.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("[WARNING] [Init] Skipping stored entry 0 of \"devices\"")),
             qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("1 paired devices")), qPrintable(run.output));
  }

  void storeThatCannotBeMadeEndsTheProgramWithTheError() {
    QTemporaryDir home;
    writeFile(home.filePath(QStringLiteral("pelmora")), "not a folder");
    const Run run = runProgram(home.path());
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.output.contains(QStringLiteral("cannot be initialised")), qPrintable(run.output));
  }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
