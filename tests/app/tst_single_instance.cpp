/*
 * Starts the program as separate processes and judges them by their output and exit codes. Before
 * a start, each test writes a preferences file with a port into a temporary home folder, so that
 * two parties meet on that port. Two processes given the same folder count as one installation,
 * and two folders as two. The party meant to hold the port must be ready before the next process
 * starts, so the tests wait for its output line or listen on the port first.
 */
#include "program_process.h"

#include <QTemporaryDir>

using pelmora::test::ProgramProcess;

// A second start of the same installation hands over to the first and ends; anything
// else listening on the port does not stop a start.
class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void secondStartShowsTheFirstAndEnds() {
    QTemporaryDir home;
    const int port = pelmora::test::freePort();
    // The program reads its port at the start, so the file must be written before the process is
    // launched.
    pelmora::test::writeFile(home.filePath(QStringLiteral("pelmora/preferences.json")),
                             QByteArray("{\"port\": ") + QByteArray::number(port) + "}");

    ProgramProcess first(home.path());
    first.start();
    QVERIFY2(first.waitForOutput({QStringLiteral("Server started.")}), qPrintable(first.output()));

    ProgramProcess second(home.path());
    second.start();
    // The second process must end by itself with code 0; nothing here asks it to stop.
    QCOMPARE(second.waitForExit(), 0);
    QVERIFY2(second.output().contains(QStringLiteral("Pelmora is already running")), qPrintable(second.output()));
    QVERIFY2(!second.output().contains(QStringLiteral("Server started.")), qPrintable(second.output()));
    // Shows that the request arrived: the first process reports it in its own output.
    QVERIFY2(first.waitForOutput({QStringLiteral("Another instance asked to show the window")}),
             qPrintable(first.output()));

    // The output is read after the exit, so it includes the lines of an orderly shutdown.
    QCOMPARE(first.terminate(), 0);
    QVERIFY2(first.output().contains(QStringLiteral("Exit announcement")), qPrintable(first.output()));
    QVERIFY2(first.output().contains(QStringLiteral("Server stopped.")), qPrintable(first.output()));
  }

  void anotherInstallationOnThePortDoesNotStopTheStart() {
    QTemporaryDir firstHome;
    QTemporaryDir secondHome;
    const int port = pelmora::test::freePort();
    const QByteArray store = QByteArray("{\"port\": ") + QByteArray::number(port) + "}";
    pelmora::test::writeFile(firstHome.filePath(QStringLiteral("pelmora/preferences.json")), store);
    pelmora::test::writeFile(secondHome.filePath(QStringLiteral("pelmora/preferences.json")), store);

    ProgramProcess first(firstHome.path());
    first.start();
    QVERIFY2(first.waitForOutput({QStringLiteral("Server started.")}), qPrintable(first.output()));

    // Its certificate is not this installation's: the probe does not count it.
    ProgramProcess second(secondHome.path());
    second.start();
    // The port is taken, so its server cannot start, but the program keeps running: it still has
    // to be terminated below.
    QVERIFY2(second.waitForOutput({QStringLiteral("Starting the server failed")}), qPrintable(second.output()));
    QVERIFY(!second.output().contains(QStringLiteral("Pelmora is already running")));
    QCOMPARE(second.terminate(), 0);
    QCOMPARE(first.terminate(), 0);
  }

  void silentListenerDelaysTheStartOnlyBriefly() {
    QTemporaryDir home;
    QTcpServer silent;  // accepts connections and never speaks TLS
    // The listener belongs to the test itself and stays open to the end, so a probe can connect
    // but gets no answer.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    pelmora::test::writeFile(home.filePath(QStringLiteral("pelmora/preferences.json")),
                             QByteArray("{\"port\": ") + QByteArray::number(silent.serverPort()) + "}");

    ProgramProcess program(home.path());
    program.start();
    // Reaching this line shows that the program gave up waiting for the silent listener and went
    // on. The server's success is not checked, since its port is taken.
    QVERIFY2(program.waitForOutput({QStringLiteral("Starting server...")}), qPrintable(program.output()));
    QVERIFY(!program.output().contains(QStringLiteral("Pelmora is already running")));
    QCOMPARE(program.terminate(), 0);
  }
};

// The tests only drive other processes, so a core application without a GUI is enough here.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
