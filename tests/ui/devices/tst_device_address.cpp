/*
 * Checks the parser that turns typed text into a host and a port, with one table of accepted texts
 * and one of refused texts. Each test function takes its rows from the _data function of the same
 * name. Accepted rows state the exact host and port expected, and refused rows must give no value
 * at all rather than a partly filled address.
 */
#include "ui/devices/device_address.h"

#include <QTest>

using namespace pelmora;

namespace {
constexpr int kDefaultPort = 41284;
}

class TestDeviceAddress : public QObject {
  Q_OBJECT

 private slots:
  void acceptsAddressesWithAndWithoutPort_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("IPv4") << "192.168.0.1" << "192.168.0.1" << kDefaultPort;
    QTest::newRow("blanks around, port") << " 192.168.0.1:8080 " << "192.168.0.1" << 8080;
    QTest::newRow("tab and newline around") << "\t10.0.0.2\n" << "10.0.0.2" << kDefaultPort;
    QTest::newRow("host name with port") << "pc.local:8080" << "pc.local" << 8080;
    QTest::newRow("bare colon is the default") << "192.168.0.1:" << "192.168.0.1" << kDefaultPort;
    // A lone zero is a valid part; what the other table refuses is a zero in front of more digits,
    // as in 010.
    QTest::newRow("zero parts") << "0.0.0.0" << "0.0.0.0" << kDefaultPort;
    QTest::newRow("highest parts and port") << "255.255.255.255:65535" << "255.255.255.255" << 65535;
    QTest::newRow("lowest port") << "pc:1" << "pc" << 1;
    QTest::newRow("host name with dash and digits") << "lab-pc-2" << "lab-pc-2" << kDefaultPort;
    // 63 characters is the longest label DNS allows; the other table has 64.
    QTest::newRow("longest label") << QString(63, u'a') + ".lan" << QString(63, u'a') + ".lan" << kDefaultPort;
  }

  void acceptsAddressesWithAndWithoutPort() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto address = parseDeviceAddress(text, kDefaultPort);
    QVERIFY(address);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(*address, (DeviceAddress{host, port}));
  }

  void refusesAnythingElse_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("no host") << ":abc";
    QTest::newRow("port not a number") << "192.168.0.1:abc";
    QTest::newRow("second colon") << "a:1:2";
    QTest::newRow("IPv6") << "fe80::1";
    QTest::newRow("bracketed IPv6") << "[::1]:41284";
    QTest::newRow("path and query") << "127.0.0.1/x?";
    QTest::newRow("fragment") << "pc#x";
    QTest::newRow("user part") << "me@pc";
    // Blanks are dropped at the ends of the text, not between host and port.
    QTest::newRow("inner blank") << "192.168.0.1 :80";
    QTest::newRow("leading zero is octal") << "010.0.0.1";
    QTest::newRow("part above 255") << "192.168.0.256";
    QTest::newRow("three parts") << "192.168.1";
    QTest::newRow("five parts") << "1.2.3.4.5";
    QTest::newRow("port zero") << "192.168.0.1:0";
    QTest::newRow("only a zero port") << ":0";
    // One above 65535, the highest value a 16-bit port can hold.
    QTest::newRow("port above range") << "192.168.0.1:65536";
    QTest::newRow("port far above range") << "192.168.0.1:70000";
    // The value would be 80, so the refusal rests on the number of digits.
    QTest::newRow("port too long") << "192.168.0.1:0000080";
    // QString::toInt reads +80 as 80, so a plain number conversion would not refuse this row.
    QTest::newRow("signed port") << "192.168.0.1:+80";
    QTest::newRow("empty label") << "pc..local";
    QTest::newRow("trailing dot") << "pc.local.";
    QTest::newRow("label too long") << QString(64, u'a');
    // Four labels of 63 with a dot each make 256 characters, 255 without the last dot, and 257
    // with ".b". No single label is too long, so the total length decides.
    QTest::newRow("name too long") << (QString(63, u'a') + QLatin1Char('.')).repeated(4).chopped(1) + ".b";
    QTest::newRow("not ASCII") << QString::fromUtf8("bür0.local");
    QTest::newRow("underscore") << "my_pc";
  }

  void refusesAnythingElse() {
    QFETCH(QString, text);
    QCOMPARE(parseDeviceAddress(text, kDefaultPort), std::nullopt);
  }
};

QTEST_GUILESS_MAIN(TestDeviceAddress)
#include "tst_device_address.moc"
