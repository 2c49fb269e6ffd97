#pragma once

#include "core/lifetime_guard.h"
#include "core/shared_task.h"
#include "discovery/dns_sd_control.h"
#include "discovery/mdns/completion.h"
#include "discovery/mdns/dns_sd_client.h"
#include "discovery/mdns/mdns_endpoint.h"
#include "discovery/mdns/mdns_nearby_devices.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pelmora {

class DiscoveryHost;
class NetworkLogService;
struct NetworkState;
template <class T>
class Notifier;

// The clock of the browse retries: they wait retryUnit, then 2 and 4 times as long. A
// test fast-forwards it.
struct MdnsTiming {
  std::chrono::milliseconds retryUnit{1000};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// This device's DNS-SD presence: the advertisement of the running server and the browse
// for peers. A service found by browsing is resolved and counts only once a HELLO to
// one of its addresses answered with the fingerprint it advertised. Browse starts and
// stops run one at a time in the order asked; nothing fails towards a caller.
class MdnsService : public QObject, public DnsSdControl {
  Q_OBJECT

 public:
  static inline const QString serviceType = QStringLiteral("_darova-pelmora._tcp");
  // The instance name when the device name is blank.
  static inline const QString defaultInstanceName = QStringLiteral("Pelmora");
  // A DNS label holds at most 63 bytes.
  static constexpr qsizetype maxInstanceNameBytes = 63;
  // With its key, "ip4=" and 251 characters fill one TXT string of 255 bytes.
  static constexpr qsizetype maxIpv4AttributeLength = 251;
  // A peer may list any number of addresses; only the most promising are probed.
  static constexpr qsizetype maxCandidateAddresses = 16;
  static constexpr int maxBrowseRetries = 3;
  // A browse that ran this long before it failed earns a fresh set of retries.
  static constexpr std::chrono::seconds browseRunThatResetsRetries{60};

  // What the service reads at the moment of use. What the functions refer to must outlive
  // the service; `helloEndpoint` should hand back the task of such an object, not be a
  // coroutine lambda itself, whose captures would go with the service.
  struct Context {
    NetworkLogService& networkLog;
    std::function<QString()> deviceName;
    std::function<QString()> fingerprint;
    // This device's private IPv4 addresses (the `localIps` of the network state).
    std::function<QStringList()> localIps;
    MdnsNearbyDevices nearbyDevices;
  };

  MdnsService(std::unique_ptr<DnsSdClient> client, Context context, MdnsTiming timing = {});
  ~MdnsService() override;

  // The context of the running program: name, identity and log from the host, the
  // addresses from the network state. All three must outlive the service.
  static Context contextFrom(DiscoveryHost& host, const Notifier<NetworkState>& networkState,
                             MdnsNearbyDevices nearbyDevices);
  // The service over the Avahi daemon.
  static std::unique_ptr<MdnsService> createWithAvahi(Context context);

  // Advertises once; a start while one is under way joins it.
  QCoro::Task<> startAdvertising(int port) override;
  QCoro::Task<> stopAdvertising() override;
  // Queue a browse start or stop; the task completes when that step has run.
  QCoro::Task<> startBrowse() override;
  QCoro::Task<> stopBrowse() override;

  bool isAdvertising() const { return registration_ != nullptr; }
  bool isBrowsing() const { return discovery_ != nullptr; }
  // The name the advertisement goes out under, after any collision.
  std::optional<QString> advertisedName() const;
  const std::map<QString, MdnsEndpoint>& endpointsByName() const { return endpointsByName_; }

  // The device name as an instance name: "Pelmora" for a blank one, else unchanged but
  // cut to 63 UTF-8 bytes at a character boundary.
  static QString instanceNameFor(const QString& deviceName);
  // The IPv4 literals joined by ",", as many leading ones as fit in 251 characters.
  static std::optional<QString> joinIpv4Attribute(const QStringList& addresses);
  // Whether a stream error of the client is only a failed resolve, which leaves the
  // browse running.
  static bool isResolveFailure(const std::exception& error);

 private:
  struct Subscription {
    QMetaObject::Connection events;
    QMetaObject::Connection errors;
    void cancel();
  };

  QCoro::Task<> guardOperation(QCoro::Task<> operation, QString label);
  QCoro::Task<> advertise(int port);
  void onAdvertiseEvent(const DnsSdAdvertiseEvent& event);
  void onAdvertiseError(const DnsSdError& error);

  QCoro::Task<> enqueueBrowseOperation(std::function<QCoro::Task<>()> operation);
  QCoro::Task<> startBrowseIfCurrent(int generation);
  QCoro::Task<> startBrowseNow();
  QCoro::Task<> stopBrowseNow();
  void scheduleBrowseRetry(int generation);
  void onRetryTimer();
  QCoro::Task<> restartBrowseAfterError(int generation, DnsSdBrowse* browse);
  void onBrowseEvent(const DnsSdBrowseEvent& event, int generation, const QString& ownFingerprint, int epoch,
                     DnsSdBrowse* browse);
  void onBrowseError(const DnsSdError& error, int generation, DnsSdBrowse* browse);

  QCoro::Task<> resolveService(DnsSdService service, DnsSdBrowse* browse);
  QCoro::Task<> verifyResolvedService(DnsSdService service, QString ownFingerprint, int epoch);
  QCoro::Task<> verifyEndpoints(DnsSdService service, std::optional<QString> fingerprint, int epoch);
  QStringList candidateAddresses(const DnsSdService& service, const std::optional<QString>& fingerprint) const;
  std::optional<QString> knownIpFor(const std::optional<QString>& fingerprint) const;
  void onEndpointVerified(const DnsSdService& service, const Device& device,
                          const std::optional<QString>& fingerprint, bool usedKnownEndpoint = false);
  void onServiceLost(const DnsSdService& service, int epoch);

  std::unique_ptr<DnsSdClient> client_;
  Context context_;
  MdnsTiming timing_;
  // Lets a coroutine that waited on a peer tell whether this service still exists.
  LifetimeGuard lifetime_;

  std::unique_ptr<DnsSdAdvertisement> registration_;
  Subscription advertiseSubscription_;
  SharedTask<> advertiseStartup_;
  int advertisedPort_ = 0;

  std::unique_ptr<DnsSdBrowse> discovery_;
  Subscription browseSubscription_;
  std::shared_ptr<Completion> browseChain_ = Completion::done();
  QTimer retryTimer_;
  int retryGeneration_ = 0;
  int retryCount_ = 0;
  int browseGeneration_ = 0;
  std::optional<std::chrono::steady_clock::time_point> browseStartedAt_;
  int resolveEpoch_ = 0;
  std::map<QString, MdnsEndpoint> endpointsByName_;
  std::map<QString, SharedTask<>> pendingVerifications_;
};

}  // namespace pelmora
