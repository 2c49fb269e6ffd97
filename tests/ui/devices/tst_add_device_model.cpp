/*
 * Drives the add-device model between two running instances, Alpha and Bravo, from typed text to a
 * stored pairing. Alpha's discovery client is wrapped in a counting probe, so a test can see which
 * requests went out and when an answer came back, while pairing goes through Alpha's requester.
 * Each test builds a model with a default port, submits text and then checks signals, prompts or
 * favorites. Two tests end the dialog while its probe is still running, which is where a late
 * answer could wrongly start a pairing.
 */
#include "../../transfer/e2e/transfer_instance.h"

#include "ui/devices/add_device_model.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace pelmora;
using namespace pelmora::test;

namespace {

constexpr int alphaIdentity = 21;
constexpr int bravoIdentity = 22;

// Discovery's own client, counting what passes through it.
class CountingProbe : public PeerProbe {
 public:
  explicit CountingProbe(PeerProbe& inner) : inner_(inner) {}

  QCoro::Task<std::optional<Device>> fetchInfo(bool announce, QString address, int port,
                                               std::optional<QString> expected) override {
    // Recorded before the await, so a request counts even when no answer ever comes. With announce
    // set, port 5000 on localhost is stored as "localhost:5000+announce".
    requests.push_back(address + QLatin1Char(':') + QString::number(port) + (announce ? "+announce" : ""));
    auto device = co_await inner_.fetchInfo(announce, address, port, expected);
    // Reached once the inner probe has finished, with or without a device; an exception from it
    // would skip the count.
    ++answered;
    co_return device;
  }
  // Forwarded uncounted: requests and answered tell about fetchInfo alone.
  QCoro::Task<std::optional<Device>> postHello(std::optional<QString> expected, QString address, int port) override {
    return inner_.postHello(expected, address, port);
  }

  QStringList requests;
  int answered = 0;

 private:
  PeerProbe& inner_;
};

}  // namespace

class TestAddDeviceModel : public QObject {
  Q_OBJECT

  std::unique_ptr<TransferInstance> alpha_;
  std::unique_ptr<TransferInstance> bravo_;
  std::unique_ptr<CountingProbe> probe_;

  // The model works on the fixture's probe and its pairing callback captures the fixture, so both
  // have to live until the last task ends, even when the model itself is destroyed earlier.
  std::unique_ptr<AddDeviceModel> makeModel(int defaultPort) {
    return std::make_unique<AddDeviceModel>(AddDeviceModelDependencies{
        .probe = *probe_,
        .requestPairing = [this](Device device, bool confirm) {
          return alpha_->pairingRequester().requestPairing(std::move(device), confirm);
        },
        .defaultPort = defaultPort,
    });
  }

 private slots:
  void init() {
    alpha_ = std::make_unique<TransferInstance>(QStringLiteral("Alpha"), alphaIdentity);
    bravo_ = std::make_unique<TransferInstance>(QStringLiteral("Bravo"), bravoIdentity);
    probe_ = std::make_unique<CountingProbe>(alpha_->runtime().discovery().tcpClient());
  }

  void cleanup() {
    // The probe holds a reference to Alpha's client, so it has to go before Alpha.
    probe_.reset();
    alpha_.reset();
    bravo_.reset();
  }

  void foundDeviceClosesTheDialogThenPairsWithConfirmation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bravoPortIsTheDefault");
    // The blanks around the address must be dropped and the missing port filled in from the
    // default.
    QTest::newRow("address, default port") << " 127.0.0.1 " << true;
    // %1 stands for Bravo's port, which does not exist yet when the rows are built, because init
    // runs after this function.
    QTest::newRow("host name and port") << "localhost:%1" << false;
  }

  void foundDeviceClosesTheDialogThenPairsWithConfirmation() {
    QFETCH(QString, text);
    QFETCH(bool, bravoPortIsTheDefault);
    bravo_->approvePairingRequests();
    // In the second row the default is Alpha's own port, so Bravo is reached only if the typed
    // port wins.
    const auto model = makeModel(bravoPortIsTheDefault ? bravo_->port() : alpha_->port());
    QSignalSpy closed(model.get(), &AddDeviceModel::closeRequested);
    QSignalSpy busy(model.get(), &AddDeviceModel::busyChanged);
    // Pairing starts only once the dialog asked to close.
    alpha_->sendPrompts.confirmPairingAnswer = true;
    // arg() is skipped for text without a marker, where Qt would print a warning.
    runTask(model->submitAndWait(text.contains("%1") ? text.arg(bravo_->port()) : text), 30000);

    QCOMPARE(closed.count(), 1);
    QCOMPARE(busy.count(), 1);  // the dialog is gone: it does not go back to idle
    QCOMPARE(probe_->requests.size(), 1);
    // The host is left out of the check; the port and the announce flag are what matter here.
    QVERIFY(probe_->requests.front().endsWith(QStringLiteral(":%1+announce").arg(bravo_->port())));
    QCOMPARE(alpha_->sendPrompts.pairingQuestions, QStringList{"Bravo"});
    QVERIFY(alpha_->favoriteOf(*bravo_));
    QVERIFY(bravo_->favoriteOf(*alpha_));
    // The two records point at each other: Alpha's entry for Bravo carries the id of Bravo's entry
    // for Alpha.
    QCOMPARE(alpha_->favoriteOf(*bravo_)->pairId, bravo_->favoriteOf(*alpha_)->id);
    // The probe announced Alpha, with its server port, to Bravo as well.
    QVERIFY(!bravo_->networkLog().filter(QStringLiteral("Received /INFO from 127.0.0.1:%1").arg(alpha_->port())).isEmpty());
  }

  void nobodyAnsweringShowsTheFailureAndStaysOpen() {
    const auto model = makeModel(alpha_->port());
    QSignalSpy closed(model.get(), &AddDeviceModel::closeRequested);
    QSignalSpy busy(model.get(), &AddDeviceModel::busyChanged);
    // Port 1 is taken to have no listener, so the probe comes back without a device.
    runTask(model->submitAndWait(QStringLiteral("127.0.0.1:1")), 30000);
    QCOMPARE(model->failure(), AddDeviceModel::Failure::notFound);
    QVERIFY(!model->busy());
    // Busy went on and off again, unlike in a successful run, which changes it once.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(closed.count(), 0);

    // A retry keeps the failure row while it runs, and a found device closes.
    bravo_->declinePairingRequests();
    QSignalSpy failure(model.get(), &AddDeviceModel::failureChanged);
    // The task starts at the call and runs to its first wait, so the busy state can be checked
    // before the event loop brings an answer.
    auto retry = model->submitAndWait(QStringLiteral("127.0.0.1:%1").arg(bravo_->port()));
    QVERIFY(model->busy());
    QCOMPARE(model->failure(), AddDeviceModel::Failure::notFound);
    runTask(std::move(retry), 30000);
    // Closing follows from finding the device; Bravo being set to decline does not hold it back.
    QCOMPARE(closed.count(), 1);
    // The spy began after the first failure, so zero means the row was neither cleared nor set
    // again.
    QCOMPARE(failure.count(), 0);
  }

  void invalidAddressSendsNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv6") << "fe80::1";
    // Some parsers read 010 as octal 8, so this text could mean another host than the one typed.
    QTest::newRow("octal part") << "010.0.0.1";
    QTest::newRow("query") << "127.0.0.1/x?";
    QTest::newRow("port zero") << "127.0.0.1:0";
  }

  void invalidAddressSendsNothing() {
    QFETCH(QString, text);
    const auto model = makeModel(alpha_->port());
    runTask(model->submitAndWait(text));
    QCOMPARE(model->failure(), AddDeviceModel::Failure::invalidAddress);
    QVERIFY(!model->busy());
    // An empty list shows that the text was refused before the probe, not after a failed request.
    QVERIFY(probe_->requests.isEmpty());
  }

  void blankTextDoesNothing() {
    const auto model = makeModel(alpha_->port());
    QSignalSpy failure(model.get(), &AddDeviceModel::failureChanged);
    // Blanks count as no input rather than as an invalid address, so the failure stays as it was.
    runTask(model->submitAndWait(QStringLiteral("  ")));
    QCOMPARE(failure.count(), 0);
    QVERIFY(probe_->requests.isEmpty());
  }

  void probeEndingAfterCancelPairsWithNobody() {
    bravo_->approvePairingRequests();
    const auto model = makeModel(bravo_->port());
    model->submit(QStringLiteral("127.0.0.1"));
    QVERIFY(model->busy());
    // The event loop has not run since submit, so the probe is still under way when the cancel
    // comes.
    model->cancel();
    // The probe finds Bravo, but the dialog is closed: no question, no request.
    QTRY_COMPARE(probe_->answered, 1);
    // The count goes up before the model resumes, so this wait gives a wrongly started pairing
    // time to show itself.
    QTest::qWait(200);
    QVERIFY(alpha_->sendPrompts.pairingQuestions.isEmpty());
    QVERIFY(bravo_->receivePrompts.pairingPages.empty());
    QVERIFY(!alpha_->favoriteOf(*bravo_));
  }

  void probeEndingAfterTheDialogWentPairsWithNobody() {
    bravo_->approvePairingRequests();
    auto model = makeModel(bravo_->port());
    model->submit(QStringLiteral("127.0.0.1"));
    // Destroys the model with its probe still pending; the count below shows that the probe
    // nevertheless runs to its end.
    model.reset();
    QTRY_COMPARE(probe_->answered, 1);
    QTest::qWait(200);
    QVERIFY(alpha_->sendPrompts.pairingQuestions.isEmpty());
    QVERIFY(bravo_->receivePrompts.pairingPages.empty());
  }

  void silentPeerEndsInTheFailureRow() {
    // Accepts the connection and never says a word.
    QTcpServer silent;
    // Port 0 lets the system choose a free port, read back through serverPort().
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const auto model = makeModel(alpha_->port());
    // The connection itself succeeds, unlike the one to port 1 above, so the probe has to end by
    // giving up on the answer.
    runTask(model->submitAndWait(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())), 30000);
    QCOMPARE(model->failure(), AddDeviceModel::Failure::notFound);
    QVERIFY(!model->busy());
  }
};

QTEST_GUILESS_MAIN(TestAddDeviceModel)
#include "tst_add_device_model.moc"
