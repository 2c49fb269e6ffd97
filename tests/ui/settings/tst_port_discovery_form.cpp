/*
 * Checks the port and discovery settings, first as a plain form and then as a dialog over a store.
 * The form takes the typed fields and the stored settings and gives either a full set of values or
 * a flag for each bad field. Small builders write both outcomes in one line, so a table row shows
 * the typed input beside the expected reading. The dialog tests then show that a bad field in use
 * keeps everything from being stored, and that a failed write does not count as accepted.
 */
#include "../../core/store_fixture.h"

#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "ui/settings/port_discovery_dialog_model.h"
#include "ui/settings/port_discovery_form.h"

#include <QSignalSpy>
#include <QTest>

using namespace pelmora;

// Has to stand at global scope and ahead of the first use of the type as a test column.
Q_DECLARE_METATYPE(PortDiscoveryReading)

namespace {

// The multicast port and the range are set so that a kept value can be told from a cleared one:
// bad text in a switched-off field leaves 5000, while a group typed without a port leaves none.
SettingsState storedSettings() {
  SettingsState s;
  s.port = 41284;
  s.multicastGroup = QStringLiteral("224.0.0.192");
  s.multicastPort = 5000;
  s.scanIpRange = QStringLiteral("10.0.0.1-9");
  return s;
}

// Filled by position, so the order here has to follow the struct. The two switches default to on,
// which makes bad text count as an error.
PortDiscoveryFields fields(QString port, QString multicast, QString range, bool multicastOn = true,
                           bool rangeOn = true) {
  return PortDiscoveryFields{std::move(port), std::move(multicast), std::move(range), multicastOn, false, rangeOn};
}

// Also filled by position. The false in the middle is mdnsScan, which stays off in the rows built
// with these helpers.
PortDiscoveryValues values(int port, QString group, std::optional<int> multicastPort,
                           std::optional<QString> range, bool multicastOn = true, bool rangeOn = true) {
  return PortDiscoveryValues{port, std::move(group), multicastPort, multicastOn, false, rangeOn, std::move(range)};
}

// true marks a bad field.
PortDiscoveryReading errors(bool port, bool multicast, bool range) { return PortDiscoveryErrors{port, multicast, range}; }

}  // namespace

namespace QTest {
// QCOMPARE uses this to print both sides when a comparison fails. The specialisation has to be
// declared before the first comparison of this type. Qt Test frees the text with delete[], so it
// is handed out through qstrdup.
template <>
char* toString(const PortDiscoveryReading& reading) {
  if (const auto* e = std::get_if<PortDiscoveryErrors>(&reading)) {
    return qstrdup(QStringLiteral("errors(port %1, multicast %2, range %3)")
                       .arg(e->port).arg(e->multicast).arg(e->scanIpRange).toUtf8());
  }
  // Not errors, so it has to hold values; std::get would throw for anything else.
  const auto& v = std::get<PortDiscoveryValues>(reading);
  return qstrdup(QStringLiteral("values(%1, %2, %3, %4, scan %5 %6)")
                     .arg(v.port)
                     .arg(v.multicastGroup)
                     .arg(v.multicastPort ? QString::number(*v.multicastPort) : QStringLiteral("none"))
                     .arg(v.scanIpRange.value_or(QStringLiteral("none")))
                     .arg(v.multicastScan)
                     .arg(v.fullNetScan)
                     .toUtf8());
}
}  // namespace QTest

class TestPortDiscoveryForm : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTheStoredValues() {
    const PortDiscoveryFields opened = PortDiscoveryForm::fieldsOf(storedSettings());
    QCOMPARE(opened.portText, QStringLiteral("41284"));
    // The stored group and port open as one text joined by a colon, the same form that the field
    // accepts when typed.
    QCOMPARE(opened.multicastText, QStringLiteral("224.0.0.192:5000"));
    QCOMPARE(opened.scanIpRangeText, QStringLiteral("10.0.0.1-9"));
    // Confirming at once stores what was there.
    const SettingsState s = storedSettings();
    const PortDiscoveryValues unchanged{s.port,     s.multicastGroup, s.multicastPort, s.multicastScan,
                                        s.mdnsScan, s.fullNetScan,    s.scanIpRange};
    QCOMPARE(PortDiscoveryForm::read(opened, s), PortDiscoveryReading(unchanged));
  }

  void readsEachField_data() {
    QTest::addColumn<PortDiscoveryFields>("typed");
    QTest::addColumn<PortDiscoveryReading>("expected");
    const QString group = QStringLiteral("224.0.0.192");
    const QString range = QStringLiteral("10.0.0.1-9");
    // Each block of rows varies one field and holds the other two at valid values, so a wrong flag
    // points at the field under test.
    const auto port = [&](const char* text) { return fields(QString::fromUtf8(text), group, range); };
    // No multicast port is expected although 5000 is stored: the typed group has no port, and that
    // clears the old one.
    const auto portValue = [&](int p) { return PortDiscoveryReading(values(p, group, std::nullopt, range)); };
    const PortDiscoveryReading badPort = errors(true, false, false);

    QTest::newRow("port empty") << port("") << badPort;
    // Ports run from 1 to 65535, so 0 and 65536 are the nearest refused values on either side.
    QTest::newRow("port 0") << port("0") << badPort;
    QTest::newRow("port 1") << port("1") << portValue(1);
    QTest::newRow("port 65535") << port("65535") << portValue(65535);
    QTest::newRow("port 65536") << port("65536") << badPort;
    // Blanks around the digits are trimmed, but a sign or a letter is refused. "+80" has to fail
    // although a plain toInt() would take it.
    QTest::newRow("port with blanks") << port(" 8080 ") << portValue(8080);
    QTest::newRow("port 80a") << port("80a") << badPort;
    QTest::newRow("port +80") << port("+80") << badPort;
    QTest::newRow("port -1") << port("-1") << badPort;
    // The value is what counts, not the number of digits: 000080 is 80.
    QTest::newRow("port with leading zeros") << port("000080") << portValue(80);
    // 99,999,999,999 is above the int maximum of 2,147,483,647. It has to be refused, not wrapped
    // round into some valid port.
    QTest::newRow("port beyond int") << port("99999999999") << badPort;

    const auto multicast = [&](const char* text) { return fields(QStringLiteral("41284"), QString::fromUtf8(text), range); };
    const auto multicastValue = [&](const char* g, std::optional<int> p) {
      return PortDiscoveryReading(values(41284, QString::fromUtf8(g), p, range));
    };
    const PortDiscoveryReading badMulticast = errors(false, true, false);
    QTest::newRow("group") << multicast("224.0.0.192") << multicastValue("224.0.0.192", std::nullopt);
    QTest::newRow("group and port") << multicast("224.0.0.192:5353") << multicastValue("224.0.0.192", 5353);
    QTest::newRow("last multicast address") << multicast("239.255.255.255")
                                            << multicastValue("239.255.255.255", std::nullopt);
    QTest::newRow("group blanks") << multicast(" 239.1.2.3:9 ") << multicastValue("239.1.2.3", 9);
    // Once there is a colon, exactly one port from 1 to 65535 has to follow it, so "0", "x",
    // "65536" and "1:2" all fail the whole field.
    QTest::newRow("group port 0") << multicast("224.0.0.192:0") << badMulticast;
    QTest::newRow("group port x") << multicast("224.0.0.192:x") << badMulticast;
    QTest::newRow("port alone") << multicast(":5353") << badMulticast;
    QTest::newRow("empty") << multicast("") << badMulticast;
    QTest::newRow("unicast") << multicast("192.168.0.1") << badMulticast;
    QTest::newRow("above the multicast block") << multicast("240.0.0.1") << badMulticast;
    QTest::newRow("group port 65536") << multicast("224.0.0.192:65536") << badMulticast;
    QTest::newRow("two ports") << multicast("224.0.0.192:1:2") << badMulticast;
    QTest::newRow("short form") << multicast("224.1") << badMulticast;
    QTest::newRow("octet 256") << multicast("224.0.0.256") << badMulticast;

    const auto scan = [&](const char* text) { return fields(QStringLiteral("41284"), group, QString::fromUtf8(text)); };
    const auto scanValue = [&](std::optional<QString> r) {
      return PortDiscoveryReading(values(41284, group, std::nullopt, std::move(r)));
    };
    const PortDiscoveryReading badRange = errors(false, false, true);
    QTest::newRow("range") << scan("127.0.0.1-20") << scanValue(QStringLiteral("127.0.0.1-20"));
    QTest::newRow("range trimmed") << scan(" 127.0.0.1-20 ") << scanValue(QStringLiteral("127.0.0.1-20"));
    // The end, 100, lies below the start, 200.
    QTest::newRow("range reversed") << scan("127.0.0.200-100") << badRange;
    // 65,536 addresses pass and the 131,072 of the next row do not, so the size limit lies between
    // the two.
    QTest::newRow("range /16") << scan("10.0.0.0-10.0.255.255") << scanValue(QStringLiteral("10.0.0.0-10.0.255.255"));
    QTest::newRow("range /15") << scan("10.0.0.0-10.1.255.255") << badRange;
    QTest::newRow("range empty removes it") << scan("") << scanValue(std::nullopt);
    QTest::newRow("range text") << scan("somewhere") << badRange;

    // Reading does not stop at the first bad field, so the user sees all three errors at once.
    QTest::newRow("every field bad") << fields(QStringLiteral("0"), QStringLiteral(":1"), QStringLiteral("x"))
                                     << errors(true, true, true);
  }

  void readsEachField() {
    QFETCH(PortDiscoveryFields, typed);
    QFETCH(PortDiscoveryReading, expected);
    SettingsState stored = storedSettings();
    QCOMPARE(PortDiscoveryForm::read(typed, stored), expected);
  }

  // A field whose switch is off is not in use: its valid text is stored, its bad text
  // leaves the stored value as it was and blocks nothing.
  void switchedOffFieldsKeepTheStoredValueForBadText_data() {
    QTest::addColumn<PortDiscoveryFields>("typed");
    QTest::addColumn<PortDiscoveryReading>("expected");
    const SettingsState s = storedSettings();
    QTest::newRow("bad multicast, off") << fields(QStringLiteral("8080"), QStringLiteral("nonsense"), QString(), false)
                                        << PortDiscoveryReading(values(8080, s.multicastGroup, s.multicastPort,
                                                                       std::nullopt, false));
    QTest::newRow("good multicast, off")
        << fields(QStringLiteral("8080"), QStringLiteral("239.9.9.9"), QString(), false)
        << PortDiscoveryReading(values(8080, QStringLiteral("239.9.9.9"), std::nullopt, std::nullopt, false));
    QTest::newRow("bad range, off") << fields(QStringLiteral("8080"), s.multicastGroup, QStringLiteral("1.2.3.9-1"),
                                              true, false)
                                    << PortDiscoveryReading(values(8080, s.multicastGroup, std::nullopt,
                                                                   s.scanIpRange, true, false));
    QTest::newRow("good range, off") << fields(QStringLiteral("8080"), s.multicastGroup,
                                               QStringLiteral("192.168.0.1-99"), true, false)
                                     << PortDiscoveryReading(values(8080, s.multicastGroup, std::nullopt,
                                                                    QStringLiteral("192.168.0.1-99"), true, false));
    // The port has no switch, so bad text there blocks in any case. The other two texts are just
    // as bad but raise no flag.
    QTest::newRow("bad port, switches off") << fields(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                                                      false, false)
                                            << errors(true, false, false);
  }

  void switchedOffFieldsKeepTheStoredValueForBadText() {
    QFETCH(PortDiscoveryFields, typed);
    QFETCH(PortDiscoveryReading, expected);
    QCOMPARE(PortDiscoveryForm::read(typed, storedSettings()), expected);
  }

  void aFailingFieldStoresNothingAndKeepsEveryText() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    // The whole file is kept for comparison, so that a partial write, such as the valid port
    // alone, would show.
    const QByteArray fileBefore = QByteArray::fromStdString(store.readStore().dump());
    PortDiscoveryDialogModel dialog(settings, nullptr);
    QSignalSpy accepted(&dialog, &PortDiscoveryDialogModel::accepted);
    dialog.setPortText(QStringLiteral("8080"));
    // 70000 is above 65535, and the range below runs from 9 down to 1. The port is valid, yet it
    // has to be held back along with them.
    dialog.setMulticastText(QStringLiteral("224.0.0.192:70000"));
    dialog.setScanIpRangeText(QStringLiteral("10.0.0.9-1"));

    QVERIFY(!dialog.submit());
    QVERIFY(accepted.isEmpty());
    QCOMPARE(dialog.portError(), QString());
    QCOMPARE(dialog.multicastError(), currentTranslations().multicastGroupInvalid());
    QCOMPARE(dialog.scanIpRangeError(), currentTranslations().invalidIpRange());
    // The refused texts stay in the fields, so the user can correct them instead of typing them
    // again.
    QCOMPARE(dialog.multicastText(), QStringLiteral("224.0.0.192:70000"));
    QCOMPARE(dialog.scanIpRangeText(), QStringLiteral("10.0.0.9-1"));
    QCOMPARE(QByteArray::fromStdString(store.readStore().dump()), fileBefore);

    // Only the two bad texts are corrected. The port typed before the refused submit is still in
    // its field and is stored now.
    dialog.setMulticastText(QStringLiteral("239.0.0.7:6000"));
    dialog.setScanIpRangeText(QString());
    QVERIFY(dialog.submit());
    QCOMPARE(accepted.size(), 1);
    // The signal's first argument is the port that was stored.
    QCOMPARE(accepted.front().front().toInt(), 8080);
    QCOMPARE(dialog.multicastError(), QString());
    const Json file = store.readStore();
    QVERIFY(file["port"] == 8080 && file["multicast_group"] == "239.0.0.7" && file["multicast_port"] == 6000);
    // A cleared range is taken out of the file instead of being stored as an empty text.
    QVERIFY(!file.contains("scan_ip_range"));
  }

  void aFailedStoreWriteKeepsTheDialogOpen() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    PortDiscoveryDialogModel dialog(settings, nullptr);
    QSignalSpy accepted(&dialog, &PortDiscoveryDialogModel::accepted);
    QSignalSpy failed(&dialog, &PortDiscoveryDialogModel::storeFailed);
    // Writes break only now, after the store has been opened and the dialog built, so the submit
    // is the step that fails.
    store.breakWrites();
    dialog.setPortText(QStringLiteral("8080"));
    QVERIFY(!dialog.submit());
    QVERIFY(accepted.isEmpty());
    // A failed write is not a fault of any field, so it is reported through a signal of its own.
    QCOMPARE(failed.size(), 1);
    // 41284 is the port before the submit. The settings in memory must not take on a value that
    // was not stored.
    QCOMPARE(settings.state().port, 41284);
  }
};

QTEST_GUILESS_MAIN(TestPortDiscoveryForm)
#include "tst_port_discovery_form.moc"
