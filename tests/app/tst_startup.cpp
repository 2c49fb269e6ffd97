#include "program_process.h"

#include <QTemporaryDir>

// The program itself, started over a support folder of the test's own.
class TestStartup : public QObject {
  Q_OBJECT

  struct Run {
    int exitCode = -1;
    QString output;
  };

  // Starts the program, lets it come up (or fail), then ends it as a session would.
  static Run runProgram(const QString& home) {
    writePort(home);
    pelmora::test::ProgramProcess program(home);
    program.start();
    if (program.waitForOutput({QStringLiteral("Server started."), QStringLiteral("Starting the server failed")})) {
      return Run{program.terminate(), program.output()};
    }
    return Run{program.waitForExit(), program.output()};
  }

  // Keeps parallel runs of the program off each other's port; a test's own store
  // content is kept.
  static void writePort(const QString& home) {
    const QString support = home + QStringLiteral("/pelmora");
    const QString store = support + QStringLiteral("/preferences.json");
    if (QFileInfo::exists(store) || (QFileInfo::exists(support) && !QFileInfo(support).isDir())) return;
    pelmora::test::writeFile(store, QByteArray("{\"port\": ") + QByteArray::number(pelmora::test::freePort()) + "}");
  }

 private slots:
  void corruptStoreIsKeptAsideAndTheProgramStarts() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("pelmora/preferences.json"));
    pelmora::test::writeFile(store, "{\"alias\": ");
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
    pelmora::test::writeFile(home.filePath(QStringLiteral("pelmora/preferences.json")),
              "{\"version\": 3, \"devices\": [\"{\\\"id\\\": 5\", \"" + good + "\"]}");
    const Run run = runProgram(home.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("[WARNING] [Init] Skipping stored entry 0 of \"devices\"")),
             qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("1 paired devices")), qPrintable(run.output));
  }

  void withoutADisplayTheProgramSaysSoAndEnds() {
    QTemporaryDir home;
    pelmora::test::ProgramProcess program(home.path());
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      program.removeEnvironment(QString::fromLatin1(name));
    }
    program.start();
    QCOMPARE(program.waitForExit(), 1);
    const QString output = program.output();
    QVERIFY2(output.startsWith(QStringLiteral("No display")), qPrintable(output));
    // Nothing was opened or written before the check.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("pelmora"))));
  }

  void storeThatCannotBeMadeEndsTheProgramWithTheError() {
    QTemporaryDir home;
    pelmora::test::writeFile(home.filePath(QStringLiteral("pelmora")), "not a folder");
    const Run run = runProgram(home.path());
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.output.contains(QStringLiteral("cannot be initialised")), qPrintable(run.output));
  }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
