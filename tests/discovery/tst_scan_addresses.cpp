/*
 * Checks how scan text turns into IPv4 bounds and how addresses are told apart as hosts and
 * grouped by network. The range and conversion tests share one number form, a quint32 with the
 * first octet in its top byte, so expected bounds are written as dotted text and converted before
 * the comparison. Refusal shows as an empty vector from the range parser and as an empty optional
 * from the address parser.
 */
#include "discovery/scan_addresses.h"

#include <QTest>

using namespace pelmora;

namespace {
// The optional is dereferenced unchecked, so pass only text that ipv4ToInt() accepts.
quint32 n(const QString& address) { return *ipv4ToInt(address); }
}  // namespace

class ScanAddressesTest : public QObject {
  Q_OBJECT

 private slots:
  void parsesRanges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");  // empty: refused
    QTest::newRow("last octet") << "192.168.1.10-20" << "192.168.1.10" << "192.168.1.20";
    QTest::newRow("two addresses") << "192.168.1.10-192.168.2.5" << "192.168.1.10" << "192.168.2.5";
    QTest::newRow("blanks around parts") << " 192.168.1.10 - 20 " << "192.168.1.10" << "192.168.1.20";
    // 300 - 256 = 44, which still lies above the start octet 5, so the range is accepted.
    QTest::newRow("octet taken modulo 256") << "10.0.0.5-300" << "10.0.0.5" << "10.0.0.44";
    QTest::newRow("a whole /16") << "10.0.0.0-10.0.255.255" << "10.0.0.0" << "10.0.255.255";
    QTest::newRow("one address") << "10.0.0.7-7" << "10.0.0.7" << "10.0.0.7";
    QTest::newRow("end below start") << "192.168.1.20-10" << QString() << QString();
    QTest::newRow("three parts") << "192.168.1-5" << QString() << QString();
    QTest::newRow("three pieces") << "1.2.3.4-5-6" << QString() << QString();
    QTest::newRow("no dash") << "192.168.1.10" << QString() << QString();
    QTest::newRow("words") << "a.b.c.d-5" << QString() << QString();
    QTest::newRow("bad octet") << "10.0.0.5-x" << QString() << QString();
    QTest::newRow("one more than a /16") << "10.0.0.0-10.1.0.0" << QString() << QString();
    QTest::newRow("the whole space") << "0.0.0.0-255.255.255.255" << QString() << QString();
  }
  void parsesRanges() {
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const auto range = parseScanIpRange(text);
    if (end.isEmpty()) {
      QVERIFY(range.empty());
    } else {
      // The result holds just the two bounds, not the addresses between them. The outer
      // parentheses keep the macro from splitting its arguments at the comma inside the braces.
      QCOMPARE(range, (std::vector<quint32>{n(start), n(end)}));
    }
  }

  void convertsAddressesAndNumbers() {
    QCOMPARE(ipv4ToInt("192.168.1.7"), std::optional<quint32>(0xC0A80107));
    QCOMPARE(ipv4ToInt("1.2.3.4.5"), ipv4ToInt("1.2.3.4"));   // parts beyond the fourth are ignored
    // The excess carries into the next octet: 3 * 256 + 300 = 1068 = 4 * 256 + 44.
    QCOMPARE(ipv4ToInt("1.2.3.300"), ipv4ToInt("1.2.4.44"));  // no part is range-checked
    QCOMPARE(ipv4ToInt("1.2.3"), std::nullopt);
    QCOMPARE(ipv4ToInt("1.2.x.4"), std::nullopt);
    QCOMPARE(formatIPv4(0xC0A80107), QString("192.168.1.7"));
    QCOMPARE(formatIPv4(0xFFFFFFFF), QString("255.255.255.255"));
  }

  void recognisesHostAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("host");
    QTest::newRow("network") << "10.0.0.0" << false;
    QTest::newRow("broadcast") << "10.0.0.255" << false;
    QTest::newRow("first host") << "10.0.0.1" << true;
    QTest::newRow("last host") << "10.0.0.254" << true;
    QTest::newRow("not an address") << "router" << false;
  }
  void recognisesHostAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, host);
    QCOMPARE(isHostOctet(address), host);
  }

  void keepsOneAddressPerSubnet() {
    QCOMPARE(groupBySubnet24({"192.168.1.7", "192.168.1.8", "10.0.0.2", "192.168.2.1", "10.0.0.9"}),
             (std::vector<QString>{"192.168.1.7", "10.0.0.2", "192.168.2.1"}));
    QVERIFY(groupBySubnet24({}).empty());
  }
};

QTEST_GUILESS_MAIN(ScanAddressesTest)
#include "tst_scan_addresses.moc"
