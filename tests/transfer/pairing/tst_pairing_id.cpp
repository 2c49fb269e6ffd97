#include "transfer/pairing/pairing_id.h"

#include <QRegularExpression>
#include <QTest>

using namespace pelmora;

namespace {

// The 60-bit timestamp of a version 1 UUID written without dashes, in 100 ns since 1582.
quint64 uuidTicks(const QString& id) {
  const quint64 low = id.mid(0, 8).toULongLong(nullptr, 16);
  const quint64 mid = id.mid(8, 4).toULongLong(nullptr, 16);
  const quint64 high = id.mid(12, 4).toULongLong(nullptr, 16) & 0x0FFF;
  return (high << 48) | (mid << 32) | low;
}

}  // namespace

class PairingIdTest : public QObject {
  Q_OBJECT

 private slots:
  void isTimeBasedUuidWithoutDashes() {
    const QString id = newPairingId();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));
    QCOMPARE(id.at(12), QLatin1Char('1'));  // version
    const int variant = id.mid(16, 1).toInt(nullptr, 16);
    QCOMPARE(variant & 0xC, 0x8);  // RFC 4122 variant
  }

  void carriesTheMomentItWasMadeAt() {
    const QDateTime moment = QDateTime::fromString(QStringLiteral("2026-03-07T09:05:02.250Z"), Qt::ISODateWithMs);
    const QString id = pairingIdAt(moment);
    const quint64 unixTicks = uuidTicks(id) - 0x01B21DD213814000ULL;
    QCOMPARE(qint64(unixTicks / 10000), moment.toMSecsSinceEpoch());
  }

  void nodeIsRandomAndNeverAHardwareAddress() {
    const QString first = newPairingId();
    const QString second = newPairingId();
    QVERIFY(first != second);
    // Random nodes differ per id and carry the multicast bit that no network card has.
    QVERIFY(first.mid(20) != second.mid(20));
    for (const QString& id : {first, second}) QVERIFY(id.mid(20, 2).toInt(nullptr, 16) & 0x01);
  }
};

QTEST_GUILESS_MAIN(PairingIdTest)
#include "tst_pairing_id.moc"
