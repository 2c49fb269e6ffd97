// The sending side alone, for tools/bench: a send controller with the identity given as
// PEM files, paired with a receiver (on 127.0.0.1 unless --address says where), sends the
// files below a folder in one session. Prints "done <ms> <finished> <failed> <peak KiB>"
// when the session has ended. With --pair it sends nothing: it asks the receiver to pair
// (its user must approve) and prints "paired <pairing id>", the id to send under, or
// "unpaired".

#include "../../core/peak_memory.h"
#include "app/heap_tuning.h"
#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/timing/phase_timings.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/pairing/pairing_requester.h"
#include "transfer/security/security_context.h"
#include "transfer/send/send_controller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

using namespace pelmora;

namespace {

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

std::chrono::nanoseconds cpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // Tuned as the program tunes it at start-up, so the figures are the program's.
  keepHeapPagesAcrossReads();
  QCommandLineParser parser;
  parser.addOption({"cert", "This sender's certificate (PEM).", "file"});
  parser.addOption({"key", "This sender's private key (PEM).", "file"});
  parser.addOption({"address", "The receiver's IPv4 address (127.0.0.1).", "address", QStringLiteral("127.0.0.1")});
  parser.addOption({"port", "The receiver's port.", "port"});
  parser.addOption({"fingerprint", "The receiver's certificate fingerprint.", "hex"});
  parser.addOption({"pair-id", "The receiver's pairing id of this sender.", "id"});
  parser.addOption({"files", "Folder whose files are sent.", "folder"});
  parser.addOption({"phases", "Where to write where the session's time went.", "file"});
  parser.addOption({"pair", "Only ask the receiver to pair and print the pairing id."});
  parser.process(app);

  const QString certificate = pemBody(readText(parser.value("cert")));
  const StoredSecurityContext identity{pemBody(readText(parser.value("key"))), certificate,
                                       certificateFingerprint(certificate)};
  if (!keyMatchesCertificate(identity)) {
    std::fprintf(stderr, "the key does not belong to the certificate\n");
    return 1;
  }

  QTemporaryDir support;
  auto persistence = blockOn(PersistenceService::init(PersistenceStartup{support.path(), {}, {}, {}, {}}));
  AppContainer container(AppContainerOverrides{persistence, {}, {}, {}});
  TlsFingerprintRegistry registry;
  PeerHttpClients clients(identity, registry);
  const Device receiver{parser.value("address"), parser.value("port").toInt(), parser.value("fingerprint"),
                        QStringLiteral("Bench receiver"), QStringLiteral("Linux"), DeviceType::linux};
  PairingRequester pairing(PairingRequesterDependencies{
      .networkLog = container.networkLog(),
      .favorites = container.favorites(),
      .fingerprints = registry,
      .client = clients.longClient(),
      .ownDevice =
          [&] {
            return Device{QStringLiteral("127.0.0.1"), 41284, identity.certificateHash, QStringLiteral("Bench"),
                          QStringLiteral("Linux"), DeviceType::linux};
          },
  });
  SendController controller(SendControllerDependencies{
      .networkLog = container.networkLog(),
      .settings = container.settings(),
      .progress = container.get<TransferProgressNotifier>(),
      .selectedFiles = container.get<SelectedFilesNotifier>(),
      .clients = clients,
      .fingerprints = registry,
      .pairing = pairing,
  });

  if (parser.isSet("pair")) {
    blockOn(pairing.requestPairing(receiver, false));
    const std::optional<FavoriteDevice> stored = container.favorites().find(receiver.fingerprint);
    std::printf("%s\n", stored && stored->pairId ? qPrintable(QStringLiteral("paired ") + *stored->pairId) : "unpaired");
    if (!stored || !stored->pairId) {
      for (const LogEntry& entry : container.networkLog().state()) std::fprintf(stderr, "%s\n", qPrintable(entry.log));
    }
    std::fflush(stdout);
    return stored && stored->pairId ? 0 : 1;
  }

  FavoriteDevice paired;
  paired.id = QStringLiteral("00000000000000000000000000000001");
  paired.fingerprint = receiver.fingerprint;
  paired.ip = receiver.ip;
  paired.port = receiver.port;
  paired.alias = receiver.alias;
  paired.deviceType = receiver.deviceType;
  paired.pairId = parser.value("pair-id");

  std::vector<QString> paths;
  QDirIterator it(parser.value("files"), QDir::Files);
  while (it.hasNext()) paths.push_back(it.next());
  std::sort(paths.begin(), paths.end());
  auto& selected = container.get<SelectedFilesNotifier>();
  blockOn(selected.addFiles<QString>(paths, crossFileFromPath));

  PhaseTimings::ofProcess().reset();
  const std::chrono::nanoseconds cpuAtStart = cpuTime();
  QElapsedTimer timer;
  timer.start();
  blockOn(controller.startSend(paired, selected.state(), receiver));
  const qint64 elapsed = timer.elapsed();
  if (parser.isSet("phases")) {
    QFile phases(parser.value("phases"));
    if (phases.open(QIODevice::WriteOnly)) {
      phases.write(PhaseTimings::ofProcess()
                       .report(QStringLiteral("sender"), std::chrono::nanoseconds(timer.nsecsElapsed()),
                               cpuTime() - cpuAtStart, qint64(paths.size()))
                       .toUtf8());
    }
  }

  int finished = 0;
  int failed = 0;
  for (const LogEntry& entry : container.networkLog().state()) {
    if (entry.log.startsWith(QStringLiteral("[STATS]"))) {
      std::fprintf(stderr, "%s\n", qPrintable(entry.log));
      const QStringList words = entry.log.split(QLatin1Char(' '));
      for (int i = 1; i < words.size(); ++i) {
        if (words[i].startsWith(QStringLiteral("ok"))) finished = words[i - 1].toInt();
        if (words[i].startsWith(QStringLiteral("failed"))) failed = words[i - 1].toInt();
      }
    }
  }
  if (finished != int(paths.size())) {
    for (const LogEntry& entry : container.networkLog().state()) std::fprintf(stderr, "%s\n", qPrintable(entry.log));
  }
  std::printf("done %lld %d %d %ld\n", static_cast<long long>(elapsed), finished, failed, test::peakResidentKib());
  std::fflush(stdout);
  return failed == 0 && finished == int(paths.size()) ? 0 : 1;
}
