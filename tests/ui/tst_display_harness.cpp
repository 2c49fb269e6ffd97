// The screenshot and accessibility harness over a stand-in window: the driver
// finds and presses a button by its accessible name, and a capture has the
// asked size and shows what the presses and the stored language did. Runs in
// an X session of its own (see this folder's CMakeLists.txt).

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both paths are defined by the build and must be string literals, because QStringLiteral accepts
// nothing else.
const QString harnessWindow = QStringLiteral(PELMORA_HARNESS_WINDOW);
const QString toolsLib = QStringLiteral(PELMORA_TOOLS_LIB);

// The stand-in window's colours and its button's place from the leading edge.
const QColor unpressedColor(0xc6, 0x28, 0x28);
const QColor pressedColor(0x2e, 0x7d, 0x32);
const QColor buttonColor(Qt::white);
// Measured from the edge where reading starts: the left one in English, the right one in Arabic.
// In a window 600 wide the button's centre is at x = 100 or, mirrored, at x = 500.
constexpr int buttonCentreFromEdge = 100;
constexpr int buttonCentreY = 44;

// An exit code of -1 means that the program did not end by itself in time, so it cannot be
// mistaken for a code the scripts return.
struct Result {
  int exitCode = -1;
  QString output;
};

// Runs a program to its end and collects standard output and errors together, so a failed check
// can print everything it said. The wait blocks for up to two minutes by default.
Result run(const QString& program, const QStringList& arguments, int timeoutMs = 120000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    // Waits again after the kill so that the process is gone and its last output can be read.
    process.waitForFinished();
    return {-1, QString::fromUtf8(process.readAll()) + QStringLiteral("\n(timed out)")};
  }
  // The exit code has no meaning after a crash, so a crash is turned into -1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

// The process id comes first and limits the driver to that window's process. The caller's
// arguments follow, with options such as --timeout ahead of the command.
Result driver(qint64 pid, const QStringList& arguments) {
  return run(QStringLiteral("/usr/bin/python3"),
             QStringList{toolsLib + QStringLiteral("/atspi_driver.py"), QStringLiteral("--pid"),
                         QString::number(pid)} +
                 arguments);
}

Result shot(const QStringList& arguments) {
  return run(QStringLiteral("bash"), QStringList{toolsLib + QStringLiteral("/shot.sh")} + arguments);
}

}  // namespace

class TestDisplayHarness : public QObject {
  Q_OBJECT

 private slots:
  // The steps build on each other: the window must be ready before it is queried, and the count
  // must be seen missing before the press for its later appearance to prove anything.
  void driverPressesAButtonFoundByItsName() {
    QProcess window;
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(harnessWindow);
    QVERIFY(window.waitForStarted());
    QByteArray output;
    // Output is appended because the line may arrive in pieces over several reads. The loop also
    // stops when the window dies, so a crash at start does not use up the full 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((output += window.readAll()).contains("Start-up done") ||
                                 window.state() != QProcess::Running,
                             30000);
    QVERIFY2(window.state() == QProcess::Running, output.constData());

    const Result controls = driver(window.processId(), {QStringLiteral("controls")});
    QCOMPARE(controls.exitCode, 0);
    // Compares whole lines of role, tab and name, so a button whose name merely begins with
    // "Repaint" would not match.
    QVERIFY2(controls.output.split(u'\n').contains(QStringLiteral("push button\tRepaint")), qPrintable(controls.output));

    const Result states = driver(window.processId(), {QStringLiteral("states"), QStringLiteral("Repaint")});
    QVERIFY2(states.output.split(u'\n').contains(QStringLiteral("showing")), qPrintable(states.output));

    // Nothing has been pressed yet, so this wait has to fail. The timeout of 1 keeps the expected
    // failure short.
    const Result waitedTooEarly = driver(window.processId(), {QStringLiteral("--timeout"), QStringLiteral("1"),
                                                              QStringLiteral("wait"), QStringLiteral("Presses: 1")});
    QCOMPARE(waitedTooEarly.exitCode, 1);

    const Result pressed = driver(window.processId(), {QStringLiteral("press"), QStringLiteral("Repaint"),
                                                       QStringLiteral("--role"), QStringLiteral("push button")});
    QVERIFY2(pressed.exitCode == 0, qPrintable(pressed.output));
    const Result counted = driver(window.processId(), {QStringLiteral("wait"), QStringLiteral("Presses: 1")});
    QVERIFY2(counted.exitCode == 0, qPrintable(counted.output));

    // The name exists but the role does not match, so nothing may be pressed. The message must
    // list what was there instead, which makes a wrong role easy to spot.
    const Result wrongRole = driver(window.processId(), {QStringLiteral("--timeout"), QStringLiteral("1"),
                                                         QStringLiteral("press"), QStringLiteral("Repaint"),
                                                         QStringLiteral("--role"), QStringLiteral("page tab")});
    QCOMPARE(wrongRole.exitCode, 1);
    QVERIFY2(wrongRole.output.contains(QStringLiteral("push button: Repaint")), qPrintable(wrongRole.output));

    // The window does not close by itself, so it is ended here and waited for before its QProcess
    // goes away.
    window.kill();
    window.waitForFinished();
  }

  void captureHasTheAskedSizeAndShowsTheWindowsState_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("acts");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("english, as started") << "640x400" << "en" << QStringList{} << unpressedColor << false;
    // Two presses still give the pressed colour, so a press sets it and does not switch it back
    // and forth. Arabic also tests the mirrored layout.
    QTest::newRow("arabic, pressed twice") << "600x420" << "ar" << QStringList{"Repaint", "Repaint"}
                                           << pressedColor << true;
  }

  void captureHasTheAskedSizeAndShowsTheWindowsState() {
    QFETCH(QString, size);
    QFETCH(QString, locale);
    QFETCH(QStringList, acts);
    QFETCH(QColor, background);
    QFETCH(bool, mirrored);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("window.png"));
    QStringList arguments{QStringLiteral("--program"), harnessWindow, QStringLiteral("--size"), size,
                          QStringLiteral("--locale"), locale, QStringLiteral("-o"), file};
    // One --act per press, so the same name given twice asks for two presses.
    for (const QString& act : acts) arguments << QStringLiteral("--act") << act;

    const Result result = shot(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    QImage image;
    QVERIFY(image.load(file, "PNG"));
    QCOMPARE(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), size);
    // Sampled in the middle near the bottom, well away from the button: at (320, 380) for 640x400
    // and (300, 400) for 600x420.
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 20), background);
    const int leading = buttonCentreFromEdge;
    const int trailing = image.width() - buttonCentreFromEdge;
    // Both sides are checked, since finding the button on one side alone would not show that it
    // moved. At 640 wide in English, x = 100 is the button and x = 540 is background.
    QCOMPARE(image.pixelColor(mirrored ? trailing : leading, buttonCentreY), buttonColor);
    QCOMPARE(image.pixelColor(mirrored ? leading : trailing, buttonCentreY), background);
  }

  void badRequestsFailWithTheReason_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("size without height") << QStringList{"--size", "640"} << QStringList{"--size wants WxH"};
    // The message must name the rejected code and also list known ones, of which "zh-Hans" is
    // taken as a sample.
    QTest::newRow("unknown language") << QStringList{"--size", "640x400", "--locale", "xx"}
                                      << QStringList{"no language 'xx'", "zh-Hans"};
    QTest::newRow("unknown act") << QStringList{"--size", "640x400", "--act", "Nope"}
                                 << QStringList{"could not press 'Nope'", "push button: Repaint"};
  }

  void badRequestsFailWithTheReason() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, reasons);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("window.png"));
    // The program and output file are valid in every row, so only the row's own arguments can
    // cause the failure.
    const Result result =
        shot(QStringList{QStringLiteral("--program"), harnessWindow, QStringLiteral("-o"), file} + arguments);
    QCOMPARE(result.exitCode, 1);
    for (const QString& reason : reasons) QVERIFY2(result.output.contains(reason), qPrintable(result.output));
    // A refused request must leave no picture behind that could be taken for a result.
    QVERIFY(!QFileInfo::exists(file));
  }

  // /usr/bin/false ends at once with code 1 and prints nothing. The script's own exit code is also
  // 1, so only the message shows that it noticed the early end.
  void programWithoutStartUpLineFailsWithItsOutput() {
    QTemporaryDir folder;
    const Result result = shot({QStringLiteral("--program"), QStringLiteral("/usr/bin/false"), QStringLiteral("--size"),
                                QStringLiteral("640x400"), QStringLiteral("-o"), folder.filePath(QStringLiteral("x.png"))});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.output.contains(QStringLiteral("ended before its start-up was done")), qPrintable(result.output));
  }
};

// The test process opens no window itself; the windows belong to the programs it starts, and
// QImage loads the picture without a GUI application.
QTEST_GUILESS_MAIN(TestDisplayHarness)
#include "tst_display_harness.moc"
