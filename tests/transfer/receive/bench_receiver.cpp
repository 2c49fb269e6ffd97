// The receiving side alone, for tools/bench: a receive controller over a real HTTPS
// server with a fresh support folder and one paired sender whose identity is written
// out as PEM files for curl. Prints "ready <pairing id>" once it listens.

#include "app/app_runtime.h"
#include "app/heap_tuning.h"
#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/timing/phase_timings.h"
#include "core/settings/settings_service.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/receive/receive_controller.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/client/tls_fingerprint_registry.h"
#include "transfer/security/security_context.h"
#include "transfer/server/api_router.h"
#include "transfer/server/https_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

#include <sys/resource.h>

using namespace pelmora;

namespace {

// Opening with WriteOnly truncates an existing file, and a short write counts as failure just as a
// failed open does.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Adds user and kernel time of the whole process, all its threads included: 1.25 s in user code
// and 0.5 s in the kernel give 1.75 s. The value counts from process start, so the listener below
// takes the difference of two readings.
std::chrono::nanoseconds cpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({"support", "Support folder (the inbox is its Inbox).", "folder"});
  // With the default of 0 the system picks a free port, which the "ready" line then reports.
  parser.addOption({"port", "Port on 127.0.0.1.", "port", "0"});
  parser.addOption({"sender-cert", "Where to write the paired sender's certificate.", "file"});
  parser.addOption({"sender-key", "Where to write the paired sender's key.", "file"});
  parser.addOption({"phases", "Where to write, after each session, where its time went.", "file"});
  parser.process(app);

  // Both identities are made anew on each run, so PEM files from an earlier run do not match. The
  // receiver's serves the HTTPS server and the peer clients; the sender's goes to disk for curl.
  const StoredSecurityContext receiver = generateSecurityContext(QStringLiteral("Pelmora"));
  const StoredSecurityContext sender = generateSecurityContext(QStringLiteral("Pelmora"));
  // Written before the server listens, so a script that waits for the "ready" line finds both
  // files complete.
  if (!writeFile(parser.value("sender-cert"), armouredCertificate(sender)) ||
      !writeFile(parser.value("sender-key"), armouredPrivateKey(sender))) {
    std::fprintf(stderr, "cannot write the sender's identity\n");
    return 1;
  }

  auto persistence = blockOn(PersistenceService::init(PersistenceStartup{parser.value("support"), {}, {}, {}, {}}));
  AppContainer container(AppContainerOverrides{persistence, {}, {}, {}});
  // The fingerprint ties this entry to the certificate just written for curl. The ids are fixed,
  // so a caller can know them beforehand.
  FavoriteDevice paired;
  paired.id = QStringLiteral("0123456789abcdef0123456789abcdef");
  paired.fingerprint = sender.certificateHash;
  paired.ip = QStringLiteral("127.0.0.1");
  paired.port = 41284;
  paired.alias = QStringLiteral("Bench");
  paired.pairId = QStringLiteral("fedcba9876543210fedcba9876543210");
  container.favorites().addFavorite(paired);

  // Tuned as the program tunes it at start-up, so the figures are the program's.
  keepHeapPagesAcrossReads();
  HeadlessWindow window;
  // The clients speak as the receiver, whose identity this process made itself.
  TlsFingerprintRegistry fingerprints;
  PeerHttpClients peerClients(receiver, fingerprints);
  // The window, the fingerprints and the peer clients are declared before the controller that is
  // given them, so they are destroyed after it.
  ReceiveController controller(ReceiveControllerDependencies{
      .favorites = container.favorites(),
      .settings = container.settings(),
      .persistence = container.persistence(),
      .progress = container.get<TransferProgressNotifier>(),
      .history = container.get<ReceiveHistoryNotifier>(),
      .networkLog = container.networkLog(),
      .window = window,
      .peerClients = peerClients,
      .fingerprints = fingerprints,
  });
  // From the offer to the session's end: the time of each phase, written when it ends.
  QElapsedTimer sessionClock;
  std::chrono::nanoseconds cpuAtStart{0};
  std::size_t sessionFiles = 0;
  auto& progress = container.get<TransferProgressNotifier>();
  // A session starts when the map goes from empty to filled and ends when it is empty again. The
  // lambda captures locals by reference; the subscription is declared after them and so is
  // destroyed before them.
  const Subscription counting = progress.listen([&](const TransferProgressMap& before, const TransferProgressMap& after) {
    if (before.empty() && !after.empty()) {
      sessionClock.start();
      cpuAtStart = cpuTime();
      // Clears what earlier sessions or the start-up have added, so that the report covers this
      // session alone.
      PhaseTimings::ofProcess().reset();
    }
    // The map is empty by the time the report is written, so the file count is remembered while
    // the session is still in it.
    if (!after.empty()) sessionFiles = std::max(sessionFiles, after.begin()->second.files.size());
    if (!before.empty() && after.empty() && parser.isSet("phases")) {
      const QString report =
          PhaseTimings::ofProcess().report(QStringLiteral("receiver"), std::chrono::nanoseconds(sessionClock.nsecsElapsed()),
                                           cpuTime() - cpuAtStart, qint64(sessionFiles));
      // Each report replaces the one before, so the file holds the latest session's.
      writeFile(parser.value("phases"), report.toUtf8());
      sessionFiles = 0;
    }
  });
  // The routes are registered before the server listens, so the first request already finds them.
  auto router = std::make_shared<ApiRouter>();
  controller.registerRoutes(*router);
  HttpsServer server(router, HttpsServer::serverConfiguration(sslKeyOf(receiver), sslCertificateOf(receiver)));
  server.listen(QHostAddress::LocalHost, quint16(parser.value("port").toUInt()));

  // Flushed by hand because stdout into a pipe is buffered in full, and the line would stay in the
  // buffer while the event loop runs.
  std::printf("ready %s %u\n", qPrintable(paired.id), unsigned(server.port()));
  std::fflush(stdout);
  return app.exec();
}
