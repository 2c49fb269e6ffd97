#pragma once

#include "core/lifetime_guard.h"
#include "core/models/device.h"
#include "core/shared_task.h"
#include "discovery/wall_clock.h"
#include "transfer/send/delay.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pelmora {

class DiscoveryHost;

// What the listener does with what it hears: the nearby-devices notifier.
class AnnouncementHandler {
 public:
  virtual ~AnnouncementHandler() = default;
  virtual bool isDiscoverable() const = 0;
  virtual void markUdpPresence(const QString& fingerprint) = 0;
  virtual bool removeDeviceByIp(const QString& ip, const std::optional<QString>& expectedFingerprint) = 0;
  virtual QCoro::Task<std::optional<Device>> helloEndpoint(QString ip, int port,
                                                           std::optional<QString> expectedFingerprint) = 0;
};

// Whether multicast can go out of the interface: not Apple's peer-to-peer links, and
// with an IPv4 address that is not loopback.
bool isUsableMulticastInterface(const QNetworkInterface& interface);

// Announces this device to the multicast group and listens there for the others:
// "F10|<fingerprint>|<port>" while present, "F10|<fingerprint>|exit" when leaving.
// Each announcement has a socket of its own; the one listening socket is started and
// stopped in request order.
struct MulticastServiceDependencies {
  DiscoveryHost& host;
  // Asked for at the moment of use: the notifier that handles announcements is built
  // after this service.
  std::function<AnnouncementHandler&()> handler;
  WallClock clock = systemWallClock();
};

class MulticastService {
 public:
  static constexpr std::chrono::seconds announcementThrottle{10};
  static constexpr std::chrono::milliseconds burstGap{120};
  static constexpr int burstPasses = 3;
  static constexpr std::chrono::seconds interfaceCacheLifetime{5};

  explicit MulticastService(MulticastServiceDependencies dependencies);
  ~MulticastService();
  MulticastService(const MulticastService&) = delete;
  MulticastService& operator=(const MulticastService&) = delete;

  // The wait between the passes of a burst; a test runs it on a clock of its own.
  void setDelay(Delay delay) { delay_ = std::move(delay); }

  QByteArray buildAnnouncement(bool exit) const;

  // Never fails to its caller: every failure is logged.
  QCoro::Task<> sendAnnouncement(bool burst = false, bool force = false, bool exit = false);

  // The usable interfaces, listed again at most every `interfaceCacheLifetime`.
  std::vector<QNetworkInterface> usableInterfaces();
  void invalidateInterfaceCache();

  QCoro::Task<> startListener();
  // Answers whether a listener was running.
  QCoro::Task<bool> stopListener();
  QCoro::Task<> startListenerFromSettings();
  // Waits until the listener operations queued before it have finished.
  QCoro::Task<> release();

  bool isListening() const { return listening_; }
  // The port the listener is bound to; 0 when none runs.
  quint16 listeningPort() const;

 private:
  struct Membership {
    int joined = 0;
    QStringList names;
    std::unique_ptr<QUdpSocket> socket;
  };

  template <class T>
  QCoro::Task<T> runExclusive(std::function<QCoro::Task<T>()> operation);

  QCoro::Task<> startListenerNow();
  QCoro::Task<bool> stopListenerNow();
  std::optional<Membership> bindAndJoin(const QString& group, int port);
  void drainDatagrams();
  QCoro::Task<> handleDatagram(QByteArray payload, QHostAddress sender);

  DiscoveryHost& host_;
  std::function<AnnouncementHandler&()> handler_;
  WallClock clock_;
  Delay delay_ = timerDelay();
  bool listening_ = false;
  std::unique_ptr<QUdpSocket> socket_;
  QHostAddress listenedGroup_;
  std::optional<std::vector<QNetworkInterface>> cachedInterfaces_;
  std::optional<WallTime> interfacesCachedAt_;
  std::optional<WallTime> lastAnnouncementAt_;
  SharedTask<> operationChain_;
  // Coroutines that outlive this service see it gone and stop.
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
