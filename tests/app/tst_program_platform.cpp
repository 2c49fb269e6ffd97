#include "program_process.h"

#include <QTemporaryDir>

// The real program where its platform falls short: no system bus, a user interface
// that cannot be loaded.
class TestProgramPlatform : public QObject {
  Q_OBJECT

  static void writePort(const QString& home) {
    pelmora::test::writeFile(home + QStringLiteral("/pelmora/preferences.json"),
                             "{\"port\": " + QByteArray::number(pelmora::test::freePort()) + "}");
  }

 private slots:
  // Sleep and shutdown go unnoticed then, which is said once; everything else runs.
  void withoutASystemBusTheProgramWarnsOnceAndRuns() {
    QTemporaryDir home;
    writePort(home.path());
    pelmora::test::ProgramProcess program(home.path());
    program.setEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    program.start();
    QVERIFY2(program.waitForOutput({QStringLiteral("[Init] Start-up done")}), qPrintable(program.output()));
    QVERIFY2(program.output().contains(QStringLiteral("Server started.")), qPrintable(program.output()));
    QCOMPARE(program.terminate(), 0);
    const QString output = program.output();
    QVERIFY2(output.count(QStringLiteral("[WARNING] [PowerEvents]")) == 1, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("[WARNING] [PowerEvents] No system bus")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("[UDP] Exit announcement to")), qPrintable(output));
  }

  // A broken Qt Quick module found first on the import path (its window type a file
  // that does not parse) ends the start with the error on "Init", never with a blank
  // window.
  void aUserInterfaceThatCannotLoadEndsTheProgram() {
    QTemporaryDir home;
    writePort(home.path());
    QTemporaryDir modules;
    pelmora::test::writeFile(modules.filePath(QStringLiteral("QtQuick/Templates/qmldir")),
                             "module QtQuick.Templates\nApplicationWindow 6.0 ApplicationWindow.qml\n");
    pelmora::test::writeFile(modules.filePath(QStringLiteral("QtQuick/Templates/ApplicationWindow.qml")),
                             "import QtQuick\nItem { not qml\n");
    pelmora::test::ProgramProcess program(home.path());
    program.setEnvironment(QStringLiteral("QML_IMPORT_PATH"), modules.path());
    program.start();
    QCOMPARE(program.waitForExit(), 1);
    const QString output = program.output();
    QVERIFY2(output.contains(QStringLiteral("[WARNING] [Init] Could not load the user interface")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("T.ApplicationWindow unavailable")), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("Start-up done")), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("Server started.")), qPrintable(output));
  }
};

QTEST_GUILESS_MAIN(TestProgramPlatform)
#include "tst_program_platform.moc"
