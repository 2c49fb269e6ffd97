// Our DNS-SD presence among peers on a LAN that exists only for this test: this host
// (own avahi-daemon, address 10.72.0.1 on a bridge) and a second host in a namespace of
// its own (10.72.0.2) where python3-zeroconf, a DNS-SD stack nobody here wrote, speaks
// for a peer. Found services go the whole way: the nearby-devices list sends the HELLO
// over TLS and takes the peer only with the fingerprint it advertised.
#include "avahi_lab.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"
#include "discovery/mdns/mdns_service.h"
#include "discovery/multicast_service.h"
#include "discovery/nearby_devices_notifier.h"
#include "discovery/tcp_discovery_client.h"
#include "netns_lab.h"
#include "transfer/security/security_context.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/server/api_route.h"
#include "transfer/server/https_server.h"
#include "transfer/server/json_response.h"
#include "transfer/server/request_body.h"
#include "transfer/wire/register_dto.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pelmora;
using namespace pelmora::test;

namespace {

const QString hostAddress = QStringLiteral("10.72.0.1");
const QString peerAddress = QStringLiteral("10.72.0.2");
const int peerPort = 53317;

// What discovery reads of the rest of one device: its name, its running server, its
// identity; no paired devices and no transfers.
class InstanceHost : public DiscoveryHost {
 public:
  InstanceHost(QString deviceName, QString fingerprint, NetworkLogService& networkLog)
      : deviceName_(std::move(deviceName)), fingerprint_(std::move(fingerprint)), networkLog_(networkLog) {}

  void setServerPort(int port) { port_ = port; }

  SettingsState settings() const override {
    SettingsState settings;
    settings.deviceName = deviceName_;
    settings.multicastScan = false;
    settings.mdnsScan = true;
    return settings;
  }
  std::optional<RunningServer> runningServer() const override { return RunningServer{deviceName_, port_}; }
  QString ownFingerprint() const override { return fingerprint_; }
  std::vector<FavoriteDevice> favorites() const override { return {}; }
  QCoro::Task<> updateFavoriteDevice(QString, QString, QString, int) override { co_return; }
  std::set<QString> busyFingerprints() const override { return {}; }
  NetworkLogService& networkLog() override { return networkLog_; }

 private:
  QString deviceName_;
  QString fingerprint_;
  NetworkLogService& networkLog_;
  int port_ = 0;
};

// One device of ours with the real discovery parts DNS-SD works with: an HTTPS server
// that answers HELLO, the TCP discovery client over the peer clients, the nearby-devices
// list (multicast off) and the DNS-SD service on the lab's avahi-daemon.
class Instance {
 public:
  Instance(const QString& deviceName, const QString& commonName)
      : deviceName_(deviceName),
        identity_(generateSecurityContext(commonName)),
        clients_(identity_, registry_),
        host_(deviceName, identity_.certificateHash, networkLog_),
        multicast_(MulticastServiceDependencies{
            .host = host_,
            .handler = [this]() -> AnnouncementHandler& { return *nearby_; },
        }),
        tcpClient_(TcpDiscoveryClientDependencies{
            .host = host_,
            .httpClient = clients_.quickClient(),
            .deviceInfo = DeviceInfo{DeviceType::linux, QStringLiteral("Linux")},
        }),
        nearby_(std::make_unique<NearbyDevicesNotifier>(NearbyDevicesDependencies{
            .host = host_,
            .probe = tcpClient_,
            .multicast = multicast_,
        })),
        networkState_(NetworkState{{hostAddress}, true}) {
    auto router = std::make_shared<ApiRouter>();
    router->add("POST", apiRoutePath(ApiRoute::hello), [this](const HttpRequest& request) { return answerHello(request); });
    server_ = std::make_unique<HttpsServer>(
        router, HttpsServer::serverConfiguration(sslKeyOf(identity_), sslCertificateOf(identity_)));
    server_->listen(QHostAddress::AnyIPv4, 0);
    host_.setServerPort(port());
    mdns_ = MdnsService::createWithAvahi(
        MdnsService::contextFrom(host_, networkState_, mdnsNearbyDevicesOf(*nearby_)));
  }

  ~Instance() {
    QCoro::waitFor(mdns_->stopAdvertising());
    QCoro::waitFor(mdns_->stopBrowse());
  }

  void goOnline() {
    QCoro::waitFor(mdns_->startAdvertising(port()));
    QCoro::waitFor(mdns_->startBrowse());
  }

  int port() const { return server_->port(); }
  const QString& fingerprint() const { return identity_.certificateHash; }
  MdnsService& mdns() { return *mdns_; }
  const NearbyDevicesNotifier& nearby() const { return *nearby_; }

  QStringList lines() const {
    QStringList texts;
    for (const LogEntry& entry : networkLog_.state()) texts.append(entry.log);
    return texts;
  }

  // In the nearby devices, and heard of by DNS-SD.
  bool sees(const QString& ip, int port, const QString& fingerprint, const QString& alias) const {
    const Device* device = nearby_->state().devices.find(ip);
    const PeerPresence* presence = nearby_->presence().find(fingerprint);
    return device && device->port == port && device->fingerprint == fingerprint && device->alias == alias &&
           presence && presence->lastMdnsSeenAt;
  }

 private:
  QCoro::Task<HttpResponse> answerHello(const HttpRequest& request) {
    co_await readRequestBodyLimited(request);
    const RegisterDto self{deviceName_, QStringLiteral("Linux"), DeviceType::linux, identity_.certificateHash,
                           qint64(port()), protocolVersion};
    co_return jsonResponse(200, std::nullopt, std::nullopt, toMap(self));
  }

  QString deviceName_;
  StoredSecurityContext identity_;
  TlsFingerprintRegistry registry_;
  PeerHttpClients clients_;
  NetworkLogService networkLog_;
  InstanceHost host_;
  MulticastService multicast_;
  TcpDiscoveryClient tcpClient_;
  std::unique_ptr<NearbyDevicesNotifier> nearby_;
  Notifier<NetworkState> networkState_;
  std::unique_ptr<HttpsServer> server_;
  std::unique_ptr<MdnsService> mdns_;
};

// The python3-zeroconf peer in the second host, and what it reported.
class ZeroconfPeer {
 public:
  ZeroconfPeer(const QString& netns, const QString& name, const QString& folder) {
    const StoredSecurityContext identity = generateSecurityContext(name);
    fingerprint = identity.certificateHash;
    const QString cert = folder + "/peer-cert.pem";
    const QString key = folder + "/peer-key.pem";
    write(cert, armouredCertificate(identity));
    write(key, armouredPrivateKey(identity));
    const QStringList command = NetnsLab::execIn(
        netns, QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(PELMORA_MDNS_TEST_DIR "/zeroconf_peer.py"), "--address", peerAddress, "--port",
         QString::number(peerPort), "--name", name, "--cert", cert, "--key", key});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] { readLines(); });
    process_.start(QStringLiteral("ip"), command);
  }

  ~ZeroconfPeer() { stop(); }

  // Withdraws its service and ends.
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  bool isReady() const { return count("ready") > 0; }

  int count(const std::string& event) const {
    return int(std::count_if(records_.begin(), records_.end(), [&](const Json& r) { return r["event"] == event; }));
  }

  // The latest resolution of our service under `name`, or null.
  Json resolved(const QString& name) const {
    Json latest;
    for (const Json& record : records_) {
      if (record["event"] == "resolved" && record["name"] == name.toStdString()) latest = record;
    }
    return latest;
  }

  const std::vector<Json>& records() const { return records_; }

  QString fingerprint;

 private:
  static void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
  }

  void readLines() {
    while (process_.canReadLine()) {
      const QByteArray line = process_.readLine().trimmed();
      if (!line.isEmpty()) records_.push_back(Json::parse(line.toStdString(), nullptr, false));
    }
  }

  QProcess process_;
  std::vector<Json> records_;
};

using Txt = std::map<std::string, std::string>;

Txt txtOf(const Instance& instance) {
  return Txt{{"fp", instance.fingerprint().toStdString()}, {"ip4", hostAddress.toStdString()}, {"v", "F10"}};
}

// The attributes as the peer reported them, whatever their order on the wire.
Txt txtIn(const Json& resolution) {
  Txt txt;
  for (const auto& [key, value] : resolution["txt"].items()) txt[key] = value.get<std::string>();
  return txt;
}

}  // namespace

class MdnsPeersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(lab_.error().isEmpty(), qPrintable(lab_.error()));
    peerHost_ = lab_.addHost(peerAddress);
    QVERIFY2(!peerHost_.isEmpty(), qPrintable(lab_.error()));
    for (const QStringList& step : {QStringList{"addr", "add", hostAddress + "/24", "dev", "lanbr"},
                                    QStringList{"link", "set", "lanbr", "multicast", "on"}}) {
      const QString failure = ip(step);
      QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QString failure = avahi_.startBus();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = avahi_.startDaemon();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(folder_.isValid());
  }

  void twoInstancesFindEachOtherThroughDnsSdAlone() {
    Instance alpha("Alpha", "alpha");
    Instance beta("Beta", "beta");
    alpha.goOnline();
    beta.goOnline();
    QTRY_VERIFY_WITH_TIMEOUT(alpha.sees(hostAddress, beta.port(), beta.fingerprint(), "Beta"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(beta.sees(hostAddress, alpha.port(), alpha.fingerprint(), "Alpha"), 15000);
    QVERIFY(alpha.lines().contains(QStringLiteral("[mDNS] Verified Beta at %1:%2").arg(hostAddress).arg(beta.port())));
    QCOMPARE(alpha.mdns().endpointsByName().at("Beta"),
             (MdnsEndpoint{hostAddress, beta.port(), beta.fingerprint()}));
    // Each one saw its own advertisement too and left it alone.
    QCOMPARE(alpha.nearby().state().devices.size(), std::size_t(1));
    QCOMPARE(beta.nearby().state().devices.size(), std::size_t(1));
  }

  void anIndependentPeerAndWeSeeEachOther() {
    Instance desk("Desk", "desk");
    ZeroconfPeer peer(peerHost_, "Zeroconf Peer", folder_.path());
    QTRY_VERIFY_WITH_TIMEOUT(peer.isReady(), 15000);
    desk.goOnline();

    // The peer sees our type, port and attributes, and one of our addresses.
    QTRY_VERIFY_WITH_TIMEOUT(!peer.resolved("Desk").is_null(), 15000);
    const Json ours = peer.resolved("Desk");
    QCOMPARE(ours["port"].get<int>(), desk.port());
    QVERIFY2(txtIn(ours) == txtOf(desk), ours.dump().c_str());
    QVERIFY(ours["addresses"].dump().find(hostAddress.toStdString()) != std::string::npos);

    // We see the peer's service and verify it: a HELLO that only its certificate passes.
    QTRY_VERIFY_WITH_TIMEOUT(desk.sees(peerAddress, peerPort, peer.fingerprint, "Zeroconf Peer"), 15000);
    QVERIFY(desk.lines().contains(QStringLiteral("[mDNS] Verified Zeroconf Peer at %1:%2").arg(peerAddress).arg(peerPort)));
    QTRY_VERIFY(peer.count("hello") >= 1);

    // It leaves: DNS-SD reports the loss to the nearby devices, which stop counting it as
    // heard of by DNS-SD.
    peer.stop();
    QTRY_VERIFY_WITH_TIMEOUT(desk.lines().contains(QStringLiteral("[mDNS] Lost Zeroconf Peer at %1").arg(peerAddress)),
                             15000);
    const PeerPresence* presence = desk.nearby().presence().find(peer.fingerprint);
    QVERIFY(!presence || !presence->lastMdnsSeenAt);
  }

  void twoInstancesWithOneNameAreBothAdvertised() {
    Instance first("Same", "first");
    Instance second("Same", "second");
    ZeroconfPeer observer(peerHost_, "Observer", folder_.path());
    QTRY_VERIFY_WITH_TIMEOUT(observer.isReady(), 15000);
    first.goOnline();
    second.goOnline();
    QCOMPARE(first.mdns().advertisedName(), std::optional<QString>("Same"));
    QCOMPARE(second.mdns().advertisedName(), std::optional<QString>("Same #2"));
    QCOMPARE(second.lines().mid(0, 2),
             (QStringList{"[mDNS] Advertise name already exists: Same",
                          QStringLiteral("[mDNS] Advertising \"Same #2\" on _darova-pelmora._tcp port %1").arg(second.port())}));

    // Both are out on the network, each under its own name with its own fingerprint.
    QTRY_VERIFY_WITH_TIMEOUT(!observer.resolved("Same").is_null() && !observer.resolved("Same #2").is_null(), 15000);
    QVERIFY2(txtIn(observer.resolved("Same")) == txtOf(first), observer.resolved("Same").dump().c_str());
    QVERIFY2(txtIn(observer.resolved("Same #2")) == txtOf(second), observer.resolved("Same #2").dump().c_str());
    QTRY_VERIFY_WITH_TIMEOUT(first.sees(hostAddress, second.port(), second.fingerprint(), "Same"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(second.sees(hostAddress, first.port(), first.fingerprint(), "Same"), 15000);
  }

  void aNameTakenOnTheNetworkMovesUsToAnAlternative() {
    ZeroconfPeer other(peerHost_, "Desk", folder_.path());
    QTRY_VERIFY_WITH_TIMEOUT(other.isReady(), 15000);
    Instance desk("Desk", "desk");
    desk.goOnline();
    QTRY_COMPARE_WITH_TIMEOUT(desk.mdns().advertisedName(), std::optional<QString>("Desk #2"), 15000);
    QTRY_VERIFY(desk.lines().contains(
        QStringLiteral("[mDNS] Advertising \"Desk #2\" on _darova-pelmora._tcp port %1").arg(desk.port())));
    QVERIFY(desk.lines().contains("[mDNS] Advertise name already exists: Desk"));
    QTRY_VERIFY_WITH_TIMEOUT(!other.resolved("Desk #2").is_null(), 15000);
    QVERIFY2(txtIn(other.resolved("Desk #2")) == txtOf(desk), other.resolved("Desk #2").dump().c_str());
  }

 private:
  NetnsLab lab_;
  AvahiLab avahi_;
  QString peerHost_;
  QTemporaryDir folder_;
};

PELMORA_AVAHI_TEST_MAIN(MdnsPeersTest)
#include "tst_mdns_peers.moc"
