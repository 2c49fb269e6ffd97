/*
 * Checks how a starting program asks an instance that may already run on a port to show its
 * window. The probe yields true just when the server there has the expected certificate and
 * accepts the token; a wrong token, a foreign certificate, silence or a closed port all yield
 * false instead of an exception.
 */
#include "server_fixture.h"

#include "transfer/server/json_response.h"
#include "transfer/server/single_instance_probe.h"

#include <QElapsedTimer>

using namespace pelmora;
using namespace pelmora::test;

class SingleInstanceProbeTest : public QObject {
  Q_OBJECT

 private slots:
  void runningInstanceOfThisInstallationShowsItsWindow() {
    ServerFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(runTask(askRunningInstanceToShow(fixture.port(), singleInstanceToken, fixture.ownIdentity)));
    // The window is polled for up to a second, so the test does not depend on it being shown
    // before the answer arrives.
    QVERIFY(QTest::qWaitFor([&] { return fixture.window.shows == 1; }, 1000));
    runTask(fixture.service.stopServer());
  }

  void instanceWithAnotherTokenMeansNoInstance() {
    ServerFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(!runTask(askRunningInstanceToShow(fixture.port(), QStringLiteral("another-installation-tok"),
                                              fixture.ownIdentity)));
    QCOMPARE(fixture.window.shows, 0);
    runTask(fixture.service.stopServer());
  }

  void foreignServerOnThePortMeansNoInstance() {
    // Whatever it would answer, a server with another certificate is not this installation.
    int asked = 0;
    auto router = std::make_shared<ApiRouter>();
    router->add("POST", "/darova/tarvel/show", [&asked](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      ++asked;
      co_return jsonResponse(200);
    });
    const auto foreign = startLoopbackServer(router, identity(2));
    QVERIFY(!runTask(askRunningInstanceToShow(foreign->port(), singleInstanceToken, identity(1))));
    // The certificate is rejected before the request goes out, so the foreign server never sees
    // the token.
    QCOMPARE(asked, 0);
  }

  void silentListenerDelaysByLessThanTheLimit() {
    QTcpServer silent;
    // The system completes the TCP connection, but nobody answers the TLS handshake, so the
    // probe's own time limit has to end the wait.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!runTask(askRunningInstanceToShow(silent.serverPort(), singleInstanceToken, identity(1))));
    // Allows 500 ms beyond the limit for scheduling and cleanup.
    QVERIFY2(clock.elapsed() < singleInstanceProbeLimit.count() + 500, qPrintable(QString::number(clock.elapsed())));
  }

  void nothingListeningMeansNoInstance() {
    QVERIFY(!runTask(askRunningInstanceToShow(freePort(), singleInstanceToken, identity(1))));
    // Port 0 can't be connected to and gives the same result as a closed port.
    QVERIFY(!runTask(askRunningInstanceToShow(0, singleInstanceToken, identity(1))));
  }
};

QTEST_GUILESS_MAIN(SingleInstanceProbeTest)
#include "tst_single_instance_probe.moc"
