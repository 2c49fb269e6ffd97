/*
 * Runs the real program in a temporary home and sends it one pairing request over HTTPS, with a
 * client certificate. The port goes into the preferences before the start, and the client connects
 * only once the output reports a started server. The response is checked first, then the exit code
 * and the output gathered by then.
 */
#include "program_process.h"

#include "../transfer/server/https_test_support.h"

#include "transfer/wire/pair_dto.h"

#include <QTemporaryDir>

using namespace pelmora;
using namespace pelmora::test;

// The program as it runs today, without screens, met by a peer that asks to pair.
class TestPairingWithoutScreens : public QObject {
  Q_OBJECT

 private slots:
  void validPairRequestIsDeclinedAtOnce() {
    QTemporaryDir home;
    const int port = freePort();
    writeFile(home.filePath(QStringLiteral("pelmora/preferences.json")),
              "{\"port\": " + QByteArray::number(port) + "}");
    ProgramProcess program(home.path());
    program.start();
    QVERIFY2(program.waitForOutput({QStringLiteral("Server started.")}), qPrintable(program.output()));

    // A peer whose claim matches the certificate it connects with.
    const StoredSecurityContext& peer = identity(1);
    const RegisterDto info{QStringLiteral("Peer"), QStringLiteral("Linux"), DeviceType::linux, peer.certificateHash,
                           qint64(53317), protocolVersion};
    const QByteArray body = QByteArray::fromStdString(toMap(PairDto{info, QStringLiteral("00ff")}).dump());
    RawHttpsClient client;
    QVERIFY(client.connect(quint16(port), &peer));
    client.send(request("POST", "/darova/tarvel/pair", body));
    const auto responses = client.readResponses(1, 5000);
    // A mismatch returns from the test here, so front() below is not reached with an empty list.
    QCOMPARE(responses.size(), std::size_t(1));
    QCOMPARE(responses.front().status, 403);
    QVERIFY2(responses.front().body.contains("Pairing request declined"), responses.front().body.constData());

    QCOMPARE(program.terminate(), 0);
    // Read after the exit, so a failure logged once the 403 was out counts too.
    QVERIFY2(!program.output().contains(QStringLiteral("Pairing request failed")), qPrintable(program.output()));
  }
};

QTEST_GUILESS_MAIN(TestPairingWithoutScreens)
#include "tst_pairing_without_screens.moc"
