/*
 * Runs the real program as a child process over a temporary home folder and judges it from
 * outside, by its exit code, its output and the files it leaves. Some tests go through runProgram,
 * which sets a port, starts, waits and ends the program in one call; the others drive a
 * ProgramProcess themselves. The folder has to be prepared before the start, because the program
 * reads its store while coming up. No state is shared: each test makes its own temporary folder.
 */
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
  static Run runProgram(const QString& home, const QStringList& arguments = {}) {
    // Has to precede the start, as the program takes its port from the store.
    writePort(home);
    pelmora::test::ProgramProcess program(home);
    program.start(arguments);
    // Either line ends the wait, so a start whose server failed is still ended and judged by its
    // exit code and output. With neither line, the exit code is collected from a program expected
    // to end by itself.
    if (program.waitForOutput({QStringLiteral("Server started."), QStringLiteral("Starting the server failed")})) {
      // Braced initialisers run left to right, so the program is ended before its output is taken
      // and lines printed while leaving are included.
      return Run{program.terminate(), program.output()};
    }
    return Run{program.waitForExit(), program.output()};
  }

  // Keeps parallel runs of the program off each other's port; a test's own store
  // content is kept.
  static void writePort(const QString& home) {
    const QString support = home + QStringLiteral("/pelmora");
    const QString store = support + QStringLiteral("/preferences.json");
    // Two cases write nothing: a store that a test has already planted, and a support path held by
    // something other than a folder. The second keeps the plain file of
    // storeThatCannotBeMadeEndsTheProgramWithTheError in place.
    if (QFileInfo::exists(store) || (QFileInfo::exists(support) && !QFileInfo(support).isDir())) return;
    pelmora::test::writeFile(store, QByteArray("{\"port\": ") + QByteArray::number(pelmora::test::freePort()) + "}");
  }

 private slots:
  void corruptStoreIsKeptAsideAndTheProgramStarts() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("pelmora/preferences.json"));
    // Cut off after the key, so it cannot be parsed as JSON.
    pelmora::test::writeFile(store, "{\"alias\": ");
    const Run run = runProgram(home.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("[WARNING] [Init] The preference store was unreadable")),
             qPrintable(run.output));
    // The backup's suffix varies, so it is found by pattern. Exactly one must exist, and the
    // output has to name it.
    const QStringList backups = QDir(home.filePath(QStringLiteral("pelmora")))
                                    .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QVERIFY(run.output.contains(backups.first()));
    QVERIFY(QFileInfo::exists(store));
  }

  void corruptPairedDeviceIsSkippedAndTheProgramStarts() {
    QTemporaryDir home;
    // A raw string keeps its backslashes. Set between quotes in the store below, the device
    // becomes a JSON string that itself holds JSON.
    const QByteArray good =
        R"({\"id\":\"1\",\"fingerprint\":\"F\",\"ip\":\"10.0.0.2\",\"port\":41284,\"alias\":\"A\",\"deviceType\":\"linux\"})";
    // The outer document is valid, so the store as a whole is readable. Entry 0 decodes to {"id":
    // 5 without its closing brace and entry 1 is the good device, which leaves one paired device.
    pelmora::test::writeFile(home.filePath(QStringLiteral("pelmora/preferences.json")),
              "{\"version\": 3, \"devices\": [\"{\\\"id\\\": 5\", \"" + good + "\"]}");
    const Run run = runProgram(home.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("[WARNING] [Init] Skipping stored entry 0 of \"devices\"")),
             qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("1 paired devices")), qPrintable(run.output));
  }

  void startsInOrderAndLeavesWithAnAnnouncement_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("window shown") << QStringList{};
    // Started hidden at login: the server must still come up.
    QTest::newRow("/startup") << QStringList{QStringLiteral("/startup")};
  }

  void startsInOrderAndLeavesWithAnAnnouncement() {
    QFETCH(QStringList, arguments);
    QTemporaryDir home;
    writePort(home.path());
    pelmora::test::ProgramProcess program(home.path());
    program.start(arguments);
    QVERIFY2(program.waitForOutput({QStringLiteral("Start-up done")}), qPrintable(program.output()));
    QCOMPARE(program.terminate(), 0);
    const QString output = program.output();
    // A missing line gives -1, which is never greater than the previous position, so absence fails
    // the same check as a wrong order. Starting at -1 lets the first line stand at position 0.
    qsizetype previous = -1;
    for (const char* line : {"[Init] Starting Pelmora with arguments", "[Init] Device fingerprint:",
                             "Server started. (Port:", "[Init] Start-up done", "[UDP] Exit announcement to"}) {
      const qsizetype at = output.indexOf(QString::fromLatin1(line));
      QVERIFY2(at > previous, qPrintable(QStringLiteral("%1 out of order in:\n%2").arg(QString::fromLatin1(line), output)));
      previous = at;
    }
    // The loop finds only the first occurrence; the count rules out a second announcement.
    QCOMPARE(output.count(QStringLiteral("[UDP] Exit announcement to")), 1);
  }

  // A while after start-up the stored choice is put to the login start: an entry the
  // desktop lost comes back, one left behind after the choice was turned off goes.
  void storedAutostartChoiceIsAppliedAfterStartUp_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("on, entry lost") << true;
    QTest::newRow("off, entry left behind") << false;
  }

  void storedAutostartChoiceIsAppliedAfterStartUp() {
    QFETCH(bool, on);
    QTemporaryDir home;
    const QString entry = home.filePath(QStringLiteral(".config/autostart/pelmora.desktop"));
    pelmora::test::writeFile(home.filePath(QStringLiteral("pelmora/preferences.json")),
                             "{\"port\": " + QByteArray::number(pelmora::test::freePort()) +
                                 ", \"autostart\": " + (on ? "true" : "false") + "}");
    // Each row starts from the opposite of its expected end: no entry for on, an old one for off.
    // The wait below therefore cannot succeed before the program has acted.
    if (!on) pelmora::test::writeFile(entry, "[Desktop Entry]\nExec=/old/pelmora /startup\n");
    pelmora::test::ProgramProcess program(home.path());
    // Points the login entry into the temporary home, away from the entries of the user running
    // the tests.
    program.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    program.start();
    QVERIFY2(program.waitForOutput({QStringLiteral("Start-up done")}), qPrintable(program.output()));
    // Polls for up to 15 seconds, since the choice is applied only some time after "Start-up
    // done".
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo::exists(entry), on, 15000);
    if (on) {
      QFile written(entry);
      QVERIFY(written.open(QIODevice::ReadOnly));
      QVERIFY(written.readAll().contains(" /startup"));
    }
    QCOMPARE(program.terminate(), 0);
  }

  void withoutADisplayTheProgramSaysSoAndEnds() {
    QTemporaryDir home;
    pelmora::test::ProgramProcess program(home.path());
    // All three have to go: the first can select a Qt platform that needs no display, the other
    // two name a display to connect to.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      program.removeEnvironment(QString::fromLatin1(name));
    }
    program.start();
    QCOMPARE(program.waitForExit(), 1);
    const QString output = program.output();
    // The message must be the very first output, so not even a log line may come before the check.
    QVERIFY2(output.startsWith(QStringLiteral("No display")), qPrintable(output));
    // Nothing was opened or written before the check.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("pelmora"))));
  }

  void storeThatCannotBeMadeEndsTheProgramWithTheError() {
    QTemporaryDir home;
    // A plain file under the support folder's name keeps the folder from being created.
    pelmora::test::writeFile(home.filePath(QStringLiteral("pelmora")), "not a folder");
    const Run run = runProgram(home.path());
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.output.contains(QStringLiteral("cannot be initialised")), qPrintable(run.output));
  }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
