/*
 * Runs the server service through start, refusal, stop and restart over real loopback sockets,
 * then checks the returned state, the log, the ports and the discovery counters. Service calls go
 * through `runTask`, which hands back the task's result or lets its exception reach the test. The
 * fixture supplies the settings, discovery, window and identity that the service works with, so a
 * test changes these before it starts the server. Where a start succeeds, the test stops the
 * server again before it ends.
 */
#include "server_fixture.h"
#include "core/persistence/default_device_alias.h"
#include "transfer/server/api_route.h"
#include "transfer/server/api_router.h"
#include "transfer/server/json_response.h"

#include <QTimer>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

// Tries to bind the port on all IPv4 addresses. The probe closes when it goes out of scope, so
// asking does not keep the port taken, and the answer holds for that moment. The port must not be
// 0: the system would then pick one itself and the result would say nothing.
bool portIsFree(quint16 port) {
  QTcpServer probe;
  return probe.listen(QHostAddress::AnyIPv4, port);
}

// Matches the whole message text and the logger name, so the same words from another logger do not
// count. Tests create the capture before the action whose messages they look for.
bool logged(const LogCapture& capture, const QString& message) {
  return std::any_of(capture.records.begin(), capture.records.end(), [&](const LogRecord& record) {
    return record.loggerName == QLatin1String("Server") && record.message == message;
  });
}

}  // namespace

class ServerServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void startsOnAllAddressesWithTrimmedAliasAndAdvertises() {
    ServerFixture fixture;
    LogCapture capture;
    const quint16 port = freePort();
    const auto state = runTask(fixture.service.startServer(QStringLiteral("  Office  "), port));
    QVERIFY(state);
    QCOMPARE(state->alias, QStringLiteral("Office"));
    QCOMPARE(state->port, int(port));
    // The state handed to the caller must equal the one the service keeps, because later calls
    // read it from the service.
    QCOMPARE(fixture.service.state(), state);
    QVERIFY(logged(capture, QStringLiteral("Starting server...")));
    QVERIFY(logged(capture, QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port)));
    QCOMPARE(fixture.discovery.advertisedPorts, std::vector<int>{int(port)});
    QCOMPARE(fixture.discovery.browseStarts, 1);
    QVERIFY(!portIsFree(port));
    runTask(fixture.service.stopServer());
  }

  void blankAliasBecomesTheComputerName() {
    ServerFixture fixture;
    // Three spaces trim to an empty alias, which is then replaced by the computer name.
    const auto state = fixture.start(QStringLiteral("   "));
    QVERIFY(state);
    QCOMPARE(state->alias, defaultDeviceAlias());
    // Guards the comparison above: if the default alias were itself empty, two empty strings would
    // compare equal and the test would prove nothing.
    QVERIFY(!state->alias.isEmpty());
    runTask(fixture.service.stopServer());
  }

  // The usable range is 1 to 65535, both ends included. 0, -1 and 65536 lie just outside it and
  // become 41284, while 1 and 65535 pass unchanged.
  void portsOutsideTheRangeBecomeTheDefault_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("used");
    QTest::newRow("0") << 0 << 41284;
    QTest::newRow("-1") << -1 << 41284;
    QTest::newRow("65536") << 65536 << 41284;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("65535") << 65535 << 65535;
  }

  void portsOutsideTheRangeBecomeTheDefault() {
    QFETCH(int, port);
    QFETCH(int, used);
    QCOMPARE(ServerService::normalizedPort(port), used);
  }

  void secondStartIsRefusedAndLeavesTheServerRunning() {
    ServerFixture fixture;
    const auto first = fixture.start();
    QVERIFY(first);
    LogCapture capture;
    // A fresh port is passed so that the refusal can't come from a port conflict. The refusal is
    // an empty result, not an exception, and the alias "Other" must not reach the stored state.
    QCOMPARE(runTask(fixture.service.startServer(QStringLiteral("Other"), freePort())), std::nullopt);
    QVERIFY(logged(capture, QStringLiteral("Server already running.")));
    QCOMPARE(fixture.service.state(), first);
    QVERIFY(first->httpServer->isListening());
    runTask(fixture.service.stopServer());
  }

  void startWithoutMdnsScanDoesNotAdvertise() {
    ServerFixture fixture;
    // Has to be set before the start, since the start decides whether to advertise and browse.
    fixture.settings.setMdnsScan(false);
    QVERIFY(fixture.start());
    QVERIFY(fixture.discovery.advertisedPorts.empty());
    QCOMPARE(fixture.discovery.browseStarts, 0);
    runTask(fixture.service.stopServer());
    // Stopping ends advertising even though this run never began it, so the discovery side has to
    // accept a stop without a start.
    QCOMPARE(fixture.discovery.advertisingStops, 1);
  }

  void stopClosesTheSocketAndClearsTheState() {
    ServerFixture fixture;
    QVERIFY(fixture.start());
    const quint16 port = fixture.port();
    // A client is connected before the stop, so the test covers open connections as well as the
    // listening socket: both must be gone afterwards.
    RawHttpsClient client;
    QVERIFY(client.connect(port));
    LogCapture capture;
    runTask(fixture.service.stopServer());
    QCOMPARE(fixture.service.state(), std::nullopt);
    QVERIFY(client.waitForClosed());
    QVERIFY(portIsFree(port));
    QVERIFY(logged(capture, QStringLiteral("Stopping server...")));
    QVERIFY(logged(capture, QStringLiteral("Server stopped.")));
  }

  void stopWithoutServerStillStopsDiscovery() {
    ServerFixture fixture;
    int sessionsClosed = 0;
    // Stop steps are coroutines that the service runs as part of stopping. This one counts its
    // runs, to show that it is called even when no server was started.
    fixture.service.addStopStep([&sessionsClosed]() -> QCoro::Task<> {
      ++sessionsClosed;
      co_return;
    });
    runTask(fixture.service.stopServer());
    QCOMPARE(fixture.discovery.advertisingStops, 1);
    QCOMPARE(fixture.discovery.browseStops, 1);
    QCOMPARE(sessionsClosed, 1);
  }

  // Two parts of the stop fail here, the end of advertising and the added step. The remaining
  // parts must still run, and the caller gets the first failure.
  void failingStopStepStillStopsTheServerAndReportsTheFailure() {
    ServerFixture fixture;
    QVERIFY(fixture.start());
    const quint16 port = fixture.port();
    fixture.discovery.failStopAdvertising = true;
    int sessionsClosed = 0;
    fixture.service.addStopStep([&sessionsClosed]() -> QCoro::Task<> {
      ++sessionsClosed;
      throw std::runtime_error("session would not close");
      // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
      // the call itself instead of the task that the service awaits.
      co_return;
    });
    bool failed = false;
    try {
      runTask(fixture.service.stopServer());
    } catch (const std::runtime_error& error) {
      failed = true;
      // The advertising failure is the one reported; the later "session would not close" does not
      // replace it.
      QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("advertising would not stop"));
    }
    QVERIFY(failed);
    QCOMPARE(fixture.discovery.browseStops, 1);
    QCOMPARE(sessionsClosed, 1);
    QCOMPARE(fixture.service.state(), std::nullopt);
    QVERIFY(portIsFree(port));
  }

  void takenPortFailsTheStartAndStoresNothing() {
    ServerFixture fixture;
    // Port 0 lets the system choose a free port, and the holder keeps it for the whole test, so
    // the start is certain to find it taken.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    bool failed = false;
    try {
      runTask(fixture.service.startServer(QStringLiteral("Office"), holder.serverPort()));
    } catch (const std::exception&) {
      failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(fixture.service.state(), std::nullopt);
  }

  void serverThatDoesNotAnswerAsThisDeviceFailsTheReadinessCheck() {
    ServerFixture fixture;
    // An empty info bucket for 127.0.0.1 makes every readiness GET a 429. The clock
    // stands still, so no token comes back.
    QVERIFY(fixture.start());
    {
      RawHttpsClient client;
      QVERIFY(client.connect(fixture.port()));
      // The readiness GET of the start above already took one token, so these 59 requests bring
      // the total to 60 and empty the bucket.
      for (int i = 0; i < 59; ++i) client.send(request("GET", "/darova/tarvel/info"));
      // Waiting for all 59 answers makes sure that the tokens are spent before the server stops.
      QCOMPARE(client.readResponses(59).size(), 59u);
    }
    runTask(fixture.service.stopServer());

    const quint16 port = freePort();
    // Stays empty if the start does not throw, so the comparison of the message below then fails
    // too.
    QString message;
    try {
      runTask(fixture.service.startServer(QStringLiteral("Office"), port));
    } catch (const HttpsNotReadyError& error) {
      message = QString::fromUtf8(error.what());
      QCOMPARE(error.url(), QStringLiteral("https://127.0.0.1:%1/darova/tarvel/info?deviceId=%2")
                                .arg(port)
                                .arg(fixture.ownIdentity.certificateHash));
    }
    QCOMPARE(message, QStringLiteral("HTTPS server did not become ready: Unexpected HTTPS readiness response: 429"));
    QCOMPARE(fixture.service.state(), std::nullopt);
    QVERIFY(portIsFree(port));
  }

  void readinessCheckWaitsForAServerThatAnswersLate() {
    const StoredSecurityContext& own = identity(41);
    const quint16 port = freePort();
    auto router = std::make_shared<ApiRouter>();
    // 412 is the answer by which a server says that the caller is the device itself, and the
    // readiness check takes it as success.
    router->add("GET", apiRoutePath(ApiRoute::info), [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(412, QStringLiteral("Self-discovered"));
    });
    // Nothing listens at the first attempts; the server comes up a moment later.
    std::unique_ptr<HttpsServer> late;
    // The timer fires inside the event loop that runs while the task below waits. The first
    // attempts therefore meet a closed port and must be repeated.
    QTimer::singleShot(300ms, [&] {
      late = std::make_unique<HttpsServer>(router, HttpsServer::serverConfiguration(sslKeyOf(own), sslCertificateOf(own)));
      late->listen(QHostAddress::LocalHost, port);
    });
    runTask(ServerService::waitForHttpsReady(own, port));
    // Set by the timer alone, so a value here shows that the wait lasted until the server had come
    // up.
    QVERIFY(late);
  }

  void unusableIdentityFailsBeforeBinding() {
    ServerFixture fixture;
    // A copy, so the fixture's own identity stays usable. Only the private key is replaced; the
    // certificate and its hash remain.
    StoredSecurityContext broken = fixture.ownIdentity;
    broken.privateKey = QStringLiteral("bm90IGEga2V5");
    // The fixture's service already has the good identity, so a second one is built from the same
    // collaborators with the broken one.
    ServerService service(ServerServiceDependencies{
        .settings = fixture.settings,
        .identity = broken,
        .discovery = fixture.discovery,
        .presence = PresenceRoutesDependencies{.favorites = fixture.favorites,
                                               .networkLog = fixture.networkLog,
                                               .discovery = fixture.discovery,
                                               .window = fixture.window,
                                               .deviceInfo = DeviceInfo{},
                                               .singleInstanceToken = singleInstanceToken},
    });
    const quint16 port = freePort();
    bool failed = false;
    try {
      runTask(service.startServer(QStringLiteral("Office"), port));
    } catch (const std::exception&) {
      failed = true;
    }
    QVERIFY(failed);
    QVERIFY(portIsFree(port));
  }

  void restartTakesNewValuesAndKeepsTheRateLimits() {
    ServerFixture fixture;
    QVERIFY(fixture.start());
    const QString key = QStringLiteral("127.0.0.1");
    const int tokensBefore = fixture.service.presenceRoutes().infoLimiter().buckets().at(key).tokens;
    const quint16 port = freePort();
    // Both values differ from the first start. The limiter belongs to the service and not to the
    // running server, so its buckets survive the restart.
    const auto state = runTask(fixture.service.restartServerWith(QStringLiteral("Studio"), port));
    QVERIFY(state);
    QCOMPARE(state->alias, QStringLiteral("Studio"));
    QCOMPARE(state->port, int(port));
    // The readiness GET of the new start came out of the same bucket.
    QCOMPARE(fixture.service.presenceRoutes().infoLimiter().buckets().at(key).tokens, tokensBefore - 1);
    runTask(fixture.service.stopServer());
  }

  void startFromSettingsUsesTheStoredNameAndPort() {
    ServerFixture fixture;
    const quint16 port = freePort();
    // Name and port are stored before the start, which takes no arguments and has to read both
    // from the settings.
    fixture.settings.setDeviceName(QStringLiteral("Stored name"));
    fixture.settings.setPort(port);
    const auto state = runTask(fixture.service.startServerFromSettings());
    QVERIFY(state);
    QCOMPARE(state->alias, QStringLiteral("Stored name"));
    QCOMPARE(state->port, int(port));
    runTask(fixture.service.stopServer());
  }
};

QTEST_GUILESS_MAIN(ServerServiceTest)
#include "tst_server_service.moc"
