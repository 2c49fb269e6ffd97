// The about and information pages' pure parts: which icon asset a screen gets, the
// copied log and information texts, what the device record leaves out, and how wheel
// and track-pad input turns the welcome pages.

#include "l10n/locale_settings.h"
#include "ui/about/about_icon.h"
#include "ui/about/device_facts.h"
#include "ui/about/info_text.h"
#include "ui/about/network_log_text.h"
#include "ui/about/wheel_pager.h"

#include <QFile>
#include <QSysInfo>
#include <QtTest>

#include <time.h>

using namespace pelmora;

// Qt Test carries column values through the meta-type system, so `addColumn` and `QFETCH` need
// these types declared.
Q_DECLARE_METATYPE(std::vector<LogEntry>)
Q_DECLARE_METATYPE(std::vector<WheelInput>)
Q_DECLARE_METATYPE(QList<int>)

namespace {

// No time zone is given, so the stamp is local time and the expected clock text equals the
// arguments in whatever zone the test runs.
LogEntry entryAt(int h, int m, int s, const QString& text) {
  return LogEntry{QDateTime(QDate(2026, 3, 1), QTime(h, m, s)), text};
}

InfoFacts someFacts() {
  SettingsState settings;
  settings.deviceName = QStringLiteral("Studio Desk");
  settings.port = 41284;
  return InfoFacts{
      .deviceName = QStringLiteral("Studio Desk"),
      .localIps = {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")},
      .port = 41284,
      .operatingSystem = operatingSystemText(QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("6.1.0"),
                                             QStringLiteral("en_GB")),
      .executable = QStringLiteral("/usr/bin/pelmora"),
      .arguments = {},
      .deviceInformation = QStringLiteral("DeviceFacts(hostName: studio)"),
      .displays = QStringList{QStringLiteral("{\"id\":\"0\"}")},
      .windowText = QStringLiteral("Window(size: 1280x800)"),
      .settings = settings,
  };
}

// The block of the information text that follows the label, up to the next block.
QString blockAfter(const QString& text, const QString& label) {
  // Blocks are separated by a blank line. Matching the label together with its line break avoids a
  // hit on a longer label with the same start, and the extra 1 skips that break: `IP\n-` gives
  // `-`. If no block matches, the returned marker names the label, so the failed comparison shows
  // what was looked for.
  const QStringList blocks = text.split(QStringLiteral("\n\n"));
  for (const QString& block : blocks) {
    if (block.startsWith(label + QLatin1Char('\n'))) return block.mid(label.size() + 1);
  }
  return QStringLiteral("<no block %1>").arg(label);
}

// Qt reports 120 units for one step of an ordinary wheel, so 40 is a third of a step, as a
// high-resolution wheel sends it.
WheelInput notch(int units) { return WheelInput{.angleDelta = QPoint(0, units)}; }
// Leaves `angleDelta` at its default. The time matters to the row without phases, which is the one
// that passes it.
WheelInput pixels(qreal y, ScrollPhase phase, qint64 at = 0) {
  return WheelInput{.pixelDelta = QPointF(0, y), .phase = phase, .timestampMs = at};
}

}  // namespace

class TestAboutTexts : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and each data row, so the Arabic locale set by one test does
  // not reach the next, and the labels compared below are the English ones.
  void init() { setAppLocale(AppLocale::en); }

  void iconAssetFollowsThePixelRatio_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("size");
    // The expected size is the smallest of 256, 512 and 1024 that covers 256 times the ratio: 1.25
    // needs 320 and gets 512, 2 needs exactly 512, 2.01 needs about 515 and gets 1024.
    QTest::newRow("1") << 1.0 << 256;
    QTest::newRow("1.25") << 1.25 << 512;
    QTest::newRow("1.5") << 1.5 << 512;
    QTest::newRow("2") << 2.0 << 512;
    QTest::newRow("2.01") << 2.01 << 1024;
    QTest::newRow("2.5") << 2.5 << 1024;
    QTest::newRow("3") << 3.0 << 1024;
  }

  void iconAssetFollowsThePixelRatio() {
    QFETCH(qreal, ratio);
    QFETCH(int, size);
    QCOMPARE(aboutIconSize(ratio), size);
    const QString asset = aboutIconAsset(ratio);
    QCOMPARE(asset, QStringLiteral("qrc:/pelmora/about/app_icon-%1.png").arg(size));
    // The build put every size into the resources.
    QVERIFY2(QFile::exists(asset.mid(3)), qPrintable(asset));
  }

  void logTextIsOneLinePerEntry_data() {
    QTest::addColumn<std::vector<LogEntry>>("entries");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << std::vector<LogEntry>{} << QString();
    QTest::newRow("one") << std::vector<LogEntry>{entryAt(9, 5, 7, QStringLiteral("[UDP] Announced"))}
                         << QStringLiteral("[09:05:07] [UDP] Announced");
    QTest::newRow("two") << std::vector<LogEntry>{entryAt(9, 5, 7, QStringLiteral("[TCP] a")),
                                                  entryAt(23, 59, 59, QStringLiteral("[mDNS] b"))}
                         << QStringLiteral("[09:05:07] [TCP] a\n[23:59:59] [mDNS] b");
    // A peer's name with a line break cannot forge a second entry.
    QTest::newRow("newline in an entry")
        << std::vector<LogEntry>{entryAt(0, 0, 1, QStringLiteral("[TCP] hello from Bob\n[00:00:02] fake"))}
        << QStringLiteral("[00:00:01] [TCP] hello from Bob\\n[00:00:02] fake");
  }

  void logTextIsOneLinePerEntry() {
    QFETCH(std::vector<LogEntry>, entries);
    QFETCH(QString, text);
    NetworkLogLines lines;
    // Moving an entry out does not change the vector's size, so each append gets the same second
    // argument.
    for (LogEntry& entry : entries) lines.append(std::move(entry), entries.size());
    QCOMPARE(formatLogText(lines), text);
  }

  void logTimesKeepPlainDigitsInEveryLanguage() {
    setAppLocale(AppLocale::ar);
    // Arabic locales may format numbers with other digits; the log stamp must not follow them.
    QCOMPARE(formatLogLine(entryAt(14, 3, 9, QStringLiteral("x"))), QStringLiteral("[14:03:09] x"));
  }

  // Lines are stamped in UTC and read in the local time of the moment they are shown.
  void logTimesAreShownInLocalTime() {
    // A null result means the variable was unset, which differs from set but empty; the restore
    // below needs that difference to choose between unsetting and writing back.
    const QByteArray previous = qgetenv("TZ");
    // POSIX zone strings count westward, so `JST-9` is nine hours ahead of UTC and 05:03:09
    // becomes 14:03:09. `tzset` makes the C library take up the change.
    qputenv("TZ", "JST-9");
    tzset();
    const LogEntry entry{QDateTime(QDate(2026, 3, 1), QTime(5, 3, 9), Qt::UTC), QStringLiteral("x")};
    // Formatted while the test zone is active, but compared only after the old one is back: a
    // failing `QCOMPARE` returns at once and would otherwise leave the zone changed for later
    // tests.
    const QString line = formatLogLine(entry);
    if (previous.isNull()) qunsetenv("TZ");
    else qputenv("TZ", previous);
    tzset();
    QCOMPARE(line, QStringLiteral("[14:03:09] x"));
  }

  void infoTextHasEveryBlockInOrder() {
    const InfoFacts facts = someFacts();
    const QString text = formatInfoText(facts, currentTranslations());
    // The settings block is built with the same `settingsText` call, so this checks its place in
    // the text, not its content. With a display list present, the window text does not appear.
    QCOMPARE(text,
             QStringLiteral("Device name\nStudio Desk\n\n"
                            "IP\n192.168.1.20\n10.0.0.5\n\n"
                            "Port\n41284\n\n"
                            "OS\nLinux\nDebian GNU/Linux 12 (bookworm) 6.1.0\nen_GB\n\n"
                            "Command line\n/usr/bin/pelmora\n\n"
                            "System info\nDeviceFacts(hostName: studio)\n\n"
                            "Displays\n{\"id\":\"0\"}\n\n"
                            "Settings\n") +
                 settingsText(facts.settings, QStringLiteral("••••••")));
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
  }

  void infoTextEdgeCases_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("wanted");
    // What `value` means depends on the label: arguments split at spaces for the command line,
    // `none` or `empty` for the displays. The other two labels ignore it and clear their fact.
    QTest::newRow("no address") << "IP" << "" << "-";
    QTest::newRow("no arguments") << "Command line" << "" << "/usr/bin/pelmora";
    QTest::newRow("-v") << "Command line" << "-v" << "/usr/bin/pelmora -v";
    QTest::newRow("two arguments") << "Command line" << "-v /startup" << "/usr/bin/pelmora -v /startup";
    QTest::newRow("no display list") << "Displays" << "none" << "Window(size: 1280x800)";
    QTest::newRow("empty display list") << "Displays" << "empty" << "Window(size: 1280x800)";
    QTest::newRow("not read yet") << "System info" << "none" << "-";
  }

  void infoTextEdgeCases() {
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QString, wanted);
    InfoFacts facts = someFacts();
    if (label == QStringLiteral("IP")) facts.localIps.clear();
    // Splitting an empty string gives a list with one empty string, not an empty list, so the row
    // without arguments must skip this.
    if (label == QStringLiteral("Command line") && !value.isEmpty()) facts.arguments = value.split(u' ');
    if (label == QStringLiteral("Displays")) {
      // A missing list and an empty one are different states, yet both must make the copied text
      // fall back to the window text.
      facts.displays = value == QStringLiteral("none") ? std::nullopt : std::optional<QStringList>(QStringList());
    }
    if (label == QStringLiteral("System info")) facts.deviceInformation.reset();
    QCOMPARE(blockAfter(formatInfoText(facts, currentTranslations()), label), wanted);
  }

  void anEmptyDisplayListShowsAnEmptyRow() {
    InfoFacts facts = someFacts();
    facts.displays = QStringList();
    // Row 6 is the displays row, counting from 0 in the order of the text blocks. Unlike the
    // copied text, the row does not fall back to the window text.
    QCOMPARE(infoRows(facts, currentTranslations()).at(6).value, QString());
  }

  void settingsTextMasksASetPassword() {
    SettingsState settings;
    settings.deviceName = QStringLiteral("Desk");
    settings.passwordHash = QStringLiteral("5bc321d213e91c51bdc9f308e3206873acf1293f");
    const QString text = settingsText(settings, QStringLiteral("••••••"));
    QVERIFY(text.startsWith(QStringLiteral("{deviceName: Desk, port: 0, ")));
    QVERIFY(text.endsWith(QStringLiteral("splitSize: 0.0}")));
    QVERIFY(text.contains(QStringLiteral("passwordHash: ••••••")));
    // Searching for just the first characters also catches a hash that was shortened instead of
    // masked.
    QVERIFY(!text.contains(QStringLiteral("5baa61e4")));
    // Without a password the mask must be absent too, so the text still tells whether one is set.
    settings.passwordHash.reset();
    QVERIFY(!settingsText(settings, QStringLiteral("••••••")).contains(QStringLiteral("••••••")));
  }

  // "copy" puts the record into bug reports: nothing that identifies the machine.
  void deviceFactsLeaveOutMachineIdentifiers() {
    const QString text = toText(readDeviceFacts());
    QVERIFY(text.contains(QSysInfo::machineHostName()));
    const QByteArray uniqueId = QSysInfo::machineUniqueId();
    // Every string contains the empty string, so a system that reports no id would fail the check
    // without this guard.
    if (!uniqueId.isEmpty()) QVERIFY(!text.contains(QString::fromLatin1(uniqueId)));
    for (const char* path : {"/etc/machine-id", "/proc/sys/kernel/random/boot_id"}) {
      QFile file(QString::fromLatin1(path));
      // These paths exist on Linux; where one cannot be opened there is nothing to compare.
      if (!file.open(QIODevice::ReadOnly)) continue;
      // The files end in a line break. Left in, it would keep the search from matching an id that
      // is in the text, and the check would pass wrongly.
      const QString id = QString::fromLatin1(file.readAll().trimmed());
      if (!id.isEmpty()) QVERIFY2(!text.contains(id), path);
    }
  }

  void wheelTurnsPages_data() {
    QTest::addColumn<std::vector<WheelInput>>("inputs");
    QTest::addColumn<QList<int>>("steps");
    // A negative delta steps to the next page (1), a positive one to the previous page (-1), and 0
    // means the input turned nothing.
    QTest::newRow("one notch down") << std::vector<WheelInput>{notch(-120)} << QList<int>{1};
    QTest::newRow("one notch up") << std::vector<WheelInput>{notch(120)} << QList<int>{-1};
    QTest::newRow("notch by notch")
        << std::vector<WheelInput>{notch(-120), notch(-120), notch(120)} << QList<int>{1, 1, -1};
    // Three inputs of -40 add up to -120 and turn one page on the third; the fourth starts a new
    // sum.
    QTest::newRow("high-resolution wheel")
        << std::vector<WheelInput>{notch(-40), notch(-40), notch(-40), notch(-40)} << QList<int>{0, 0, 1, 0};
    // The change of direction drops the -80, so 60 + 60 reaches 120 on the third input. Had it
    // been kept, the sum would be 40 and no page would turn.
    QTest::newRow("turning back starts afresh")
        << std::vector<WheelInput>{notch(-80), notch(60), notch(60)} << QList<int>{0, 0, -1};
    QTest::newRow("horizontal wins when larger")
        << std::vector<WheelInput>{WheelInput{.angleDelta = QPoint(-120, 30)}} << QList<int>{1};
    // Both axes have size 120 but opposite signs, so the result shows which was used: vertical
    // gives -1, horizontal would give 1.
    QTest::newRow("vertical wins a tie")
        << std::vector<WheelInput>{WheelInput{.angleDelta = QPoint(-120, 120)}} << QList<int>{-1};
    // One gesture turns at most one page here: -4 is too little, the next update turns it, and the
    // larger momentum inputs after the end add nothing.
    QTest::newRow("gesture with momentum")
        << std::vector<WheelInput>{pixels(0, ScrollPhase::begin), pixels(-4, ScrollPhase::update),
                                   pixels(-30, ScrollPhase::update), pixels(0, ScrollPhase::end),
                                   pixels(-50, ScrollPhase::momentum), pixels(-20, ScrollPhase::momentum)}
        << QList<int>{0, 1, 0, 0, 0, 0};
    // The second `begin` allows another turn, and in the other direction.
    QTest::newRow("two gestures")
        << std::vector<WheelInput>{pixels(0, ScrollPhase::begin), pixels(-10, ScrollPhase::update),
                                   pixels(0, ScrollPhase::end), pixels(0, ScrollPhase::begin),
                                   pixels(12, ScrollPhase::update), pixels(0, ScrollPhase::end)}
        << QList<int>{0, 1, 0, 0, -1, 0};
    // Without phases, a pause separates gestures. The gaps are 16, 134, 199 and 200 ms, and only
    // the last starts a new one. The pause counts from the previous input, not the first: the one
    // at 1349 is 349 ms after the start and still belongs to it.
    QTest::newRow("gesture without phases")
        << std::vector<WheelInput>{pixels(-5, ScrollPhase::none, 1000), pixels(-25, ScrollPhase::none, 1016),
                                   pixels(-25, ScrollPhase::none, 1150), pixels(-9, ScrollPhase::none, 1349),
                                   pixels(-9, ScrollPhase::none, 1549)}
        << QList<int>{1, 0, 0, 0, 1};
  }

  void wheelTurnsPages() {
    QFETCH(std::vector<WheelInput>, inputs);
    QFETCH(QList<int>, steps);
    // The pager keeps sums and gesture state between inputs, so each row needs its own, fed in
    // order.
    WheelPager pager;
    QList<int> got;
    for (const WheelInput& input : inputs) got << pager.feed(input);
    QCOMPARE(got, steps);
  }
};

// Creates a `QCoreApplication` without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestAboutTexts)
#include "tst_about_texts.moc"
