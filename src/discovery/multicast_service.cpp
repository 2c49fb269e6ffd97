/*
 * Announces this device by IPv4 multicast and hands what other devices announce to the
 * AnnouncementHandler. Sending uses a short-lived socket and writes the datagram through each
 * usable interface in turn. Starting, stopping and releasing the listener are queued by
 * runExclusive() on operationChain_, so socket_, listening_ and listenedGroup_ change in request
 * order. On arrival, drainDatagrams() keeps what was sent to the joined group and handleDatagram()
 * parses it and calls the handler. Coroutines that touch the service after a long wait first ask
 * lifetime_ whether it still exists.
 */
#include "discovery/multicast_service.h"

#include "core/logging/logger.h"
#include "core/models/port.h"
#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"
#include "discovery/error_text.h"
#include "core/network_log/peer_text.h"

#include <QNetworkDatagram>
#include <QStringDecoder>

#include <QCoro/QCoroTimer>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <netinet/in.h>
#include <sys/socket.h>

namespace pelmora {

namespace {

const Logger log("Multicast");

// Takes the place of the port in the third field; being letters, it can never be read as a port by
// parsePort().
const QString exitMarker = QStringLiteral("exit");

// Reads errno, so it has to be called directly after the failing system call.
std::runtime_error systemError(const char* what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Needs a native descriptor, which the socket has once it is bound; both users of these helpers
// bind before they set options. A refusal by the system becomes an exception, and each caller
// decides how far it reaches.
void setIpOption(QUdpSocket& socket, int option, const void* value, socklen_t size, const char* what) {
  if (::setsockopt(int(socket.socketDescriptor()), IPPROTO_IP, option, value, size) != 0) throw systemError(what);
}

void setIntOption(QUdpSocket& socket, int option, int value, const char* what) {
  setIpOption(socket, option, &value, sizeof value, what);
}

// Announcements stay on the link: one hop, and never back to this host.
void limitToLink(QUdpSocket& socket) {
  setIntOption(socket, IP_TTL, 1, "IP_TTL");
  setIntOption(socket, IP_MULTICAST_TTL, 1, "IP_MULTICAST_TTL");
  setIntOption(socket, IP_MULTICAST_LOOP, 0, "IP_MULTICAST_LOOP");
}

// Takes the first match in the order the interface lists its addresses. An interface with only
// IPv6 or loopback addresses yields nothing, which is what makes it unusable for multicast here.
std::optional<QHostAddress> firstIPv4(const QNetworkInterface& interface) {
  for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
    const QHostAddress& ip = entry.ip();
    if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()) return ip;
  }
  return std::nullopt;
}

// Only IPv4 is accepted, because the memberships and options in this code are all set at the
// IPPROTO_IP level.
QHostAddress parseGroup(const QString& text) {
  QHostAddress group;
  if (!group.setAddress(text) || group.protocol() != QAbstractSocket::IPv4Protocol) {
    throw std::invalid_argument("Invalid multicast group: " + text.toStdString());
  }
  return group;
}

// Datagram ports are written in ASCII digits; anything else (signs, blanks, other
// scripts' digits) is not a port.
std::optional<int> parsePort(const QString& text) {
  // Five digits are enough for the largest 16-bit port and keep the value at 99999 or less, so the
  // sum below cannot overflow. Leading zeros are allowed: "08080" goes 0, 8, 80, 808, 8080. The
  // range itself is judged by isValidPort().
  if (text.isEmpty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  if (!isValidPort(value)) return std::nullopt;
  return value;
}

// Sockets are deleted from the event loop: one may be in the middle of its own signal.
void dispose(std::unique_ptr<QUdpSocket> socket) {
  if (!socket) return;
  socket->close();
  socket.release()->deleteLater();
}

}  // namespace

bool isUsableMulticastInterface(const QNetworkInterface& interface) {
  const QString name = interface.name().toLower();
  if (name.startsWith(QLatin1String("awdl")) || name.startsWith(QLatin1String("llw"))) return false;
  return firstIPv4(interface).has_value();
}

MulticastService::MulticastService(MulticastServiceDependencies dependencies)
    : host_(dependencies.host), handler_(std::move(dependencies.handler)), clock_(std::move(dependencies.clock)) {}

MulticastService::~MulticastService() { dispose(std::move(socket_)); }

// The running server's port wins over the configured one, which stands in only when no server
// runs. For fingerprint "abc" and a server on 8080 the result is "F10|abc|8080", and for an exit
// "F10|abc|exit".
QByteArray MulticastService::buildAnnouncement(bool exit) const {
  QString port;
  if (!exit) {
    const auto server = host_.runningServer();
    port = QString::number(server ? server->port : host_.settings().port);
  }
  return (QStringLiteral("F10|") + host_.ownFingerprint() + QLatin1Char('|') + (exit ? exitMarker : port)).toUtf8();
}

// The age must stay below the lifetime: a list 4.9 s old is reused, one of exactly 5 s is made
// again. The caller gets a copy, so sendAnnouncement() can keep its list across the waits of a
// burst even if the cache is dropped or renewed meanwhile.
std::vector<QNetworkInterface> MulticastService::usableInterfaces() {
  const WallTime now = clock_();
  if (cachedInterfaces_ && interfacesCachedAt_ && now - *interfacesCachedAt_ < interfaceCacheLifetime) {
    return *cachedInterfaces_;
  }
  std::vector<QNetworkInterface> usable;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (isUsableMulticastInterface(interface)) usable.push_back(interface);
  }
  cachedInterfaces_ = usable;
  interfacesCachedAt_ = now;
  return usable;
}

void MulticastService::invalidateInterfaceCache() {
  cachedInterfaces_.reset();
  interfacesCachedAt_.reset();
}

// An exit skips all the checks at the top, so it still goes out when the server has stopped or the
// device is no longer discoverable. `force` lifts only the throttle; a forced announcement still
// needs a discoverable device and a running server.
QCoro::Task<> MulticastService::sendAnnouncement(bool burst, bool force, bool exit) {
  const auto alive = lifetime_.watch();
  if (!exit) {
    if (!handler_().isDiscoverable() || !host_.runningServer()) co_return;
    if (!force && lastAnnouncementAt_ && clock_() - *lastAnnouncementAt_ < announcementThrottle) co_return;
  }
  std::unique_ptr<QUdpSocket> socket;
  try {
    const SettingsState settings = host_.settings();
    socket = std::make_unique<QUdpSocket>();
    // Port 0 lets the system choose the source port, so sending does not depend on the listener or
    // its port.
    if (!socket->bind(QHostAddress::AnyIPv4, 0, QUdpSocket::ShareAddress)) {
      throw std::runtime_error(socket->errorString().toStdString());
    }
    limitToLink(*socket);
    const QByteArray datagram = buildAnnouncement(exit);
    const QHostAddress group = parseGroup(settings.multicastGroup);
    // The same fallback as in startListenerNow(). The two must agree, or devices with equal
    // settings would send to one port and listen on another.
    const int port = settings.multicastPort.value_or(settings.port);
    // A burst is three passes with a 120 ms gap after the first and the second, 240 ms of waiting
    // in all. An exit is sent once even if a burst was asked for, so it never has to wait in this
    // loop.
    const int passes = burst && !exit ? burstPasses : 1;
    const auto interfaces = usableInterfaces();
    QStringList via;
    const auto addVia = [&via](const QString& name) {
      if (!via.contains(name)) via << name;
    };
    // A failing send still throttles the next unforced one.
    if (!exit) lastAnnouncementAt_ = clock_();

    for (int pass = 0; pass < passes; ++pass) {
      bool sent = false;
      for (const QNetworkInterface& interface : interfaces) {
        // Caught for each interface, so one that has gone down or refuses the datagram does not
        // keep the others from being tried.
        try {
          const auto address = firstIPv4(interface);
          if (!address) throw std::runtime_error("no IPv4 address");
          in_addr chosen{};
          chosen.s_addr = htonl(address->toIPv4Address());
          // The outgoing interface is a setting of the whole socket, so it has to be chosen again
          // before each write; otherwise the datagram would leave through the interface of the
          // previous round.
          setIpOption(*socket, IP_MULTICAST_IF, &chosen, sizeof chosen, "IP_MULTICAST_IF");
          if (socket->writeDatagram(datagram, group, quint16(port)) != datagram.size()) {
            throw std::runtime_error(socket->errorString().toStdString());
          }
          addVia(interface.name());
          sent = true;
        } catch (...) {
          log.warning(QStringLiteral("Failed to send multicast on ") + interface.name(), currentErrorText());
        }
      }
      // Reached when no interface took the datagram. With an empty interface list IP_MULTICAST_IF
      // was never set, and the system picks the way out.
      if (!sent && socket->writeDatagram(datagram, group, quint16(port)) == datagram.size()) {
        addVia(QStringLiteral("default route"));
      }
      if (pass + 1 < passes) {
        // The service may be destroyed during this wait. The socket, the datagram and the
        // interface list live in the coroutine frame, but delay_ and host_ belong to the service,
        // hence the check before going on.
        co_await delay_(burstGap);
        if (!alive) co_return;
      }
    }

    const QString viaText = via.isEmpty() ? QStringLiteral("no interface") : via.join(QStringLiteral(", "));
    const QString destination = settings.multicastGroup + QLatin1Char(':') + QString::number(port);
    if (exit) {
      host_.networkLog().log(NetworkLogChannel::udp,
                             QStringLiteral("Exit announcement to %1 via %2").arg(destination, viaText));
    } else {
      const auto server = host_.runningServer();
      const int tcpPort = server ? server->port : settings.port;
      host_.networkLog().log(NetworkLogChannel::udp, QStringLiteral("Announcement to %1; TCP endpoint %2 via %3")
                                                         .arg(destination, QString::number(tcpPort), viaText));
    }
  } catch (...) {
    const QString error = currentErrorText();
    log.warning(QStringLiteral("Failed to send multicast announcement"), error);
    host_.networkLog().log(NetworkLogChannel::udp, QStringLiteral("Announcement failed: ") + error);
  }
  dispose(std::move(socket));
}

// `current` carries the result or exception to the caller, while the link stored in
// operationChain_ swallows both, so a failure cannot spread to the next operation. The chain is
// read and replaced with no suspension in between, so two calls cannot queue behind the same
// predecessor. An operation must not await runExclusive() itself: it would wait for its own end,
// which is why startListenerNow() calls stopListenerNow() directly.
template <class T>
QCoro::Task<T> MulticastService::runExclusive(std::function<QCoro::Task<T>()> operation) {
  // Each operation waits for the one before it, whatever became of that one.
  const SharedTask<> previous = operationChain_;
  // The lambda receives its state as parameters, not captures: parameters are moved into the
  // coroutine frame, whereas captures would die with the temporary closure at the first
  // suspension. The same holds for the chain link below.
  SharedTask<T> current([](SharedTask<> previous, std::function<QCoro::Task<T>()> operation) -> QCoro::Task<T> {
    try {
      co_await previous;
    } catch (...) {
    }
    co_return co_await operation();
  }(previous, std::move(operation)));
  operationChain_ = SharedTask<>([](SharedTask<T> current) -> QCoro::Task<> {
    try {
      co_await current;
    } catch (...) {
    }
  }(current));
  co_return co_await current;
}

QCoro::Task<> MulticastService::startListener() {
  co_await runExclusive<void>([this] { return startListenerNow(); });
}

QCoro::Task<bool> MulticastService::stopListener() {
  co_return co_await runExclusive<bool>([this] { return stopListenerNow(); });
}

QCoro::Task<> MulticastService::startListenerFromSettings() { co_await startListener(); }

QCoro::Task<> MulticastService::release() {
  // Releasing has nothing to give back on this platform; it only waits its turn.
  co_await runExclusive<void>([]() -> QCoro::Task<> { co_return; });
}

quint16 MulticastService::listeningPort() const { return socket_ ? socket_->localPort() : 0; }

// Discoverability and settings are read when the operation's turn comes, not when it was
// requested, so a change made while it was queued is respected. A device that is not discoverable
// returns before the stop, which leaves a running listener as it is.
QCoro::Task<> MulticastService::startListenerNow() {
  if (!handler_().isDiscoverable()) co_return;
  const bool wasRunning = co_await stopListenerNow();
  const SettingsState settings = host_.settings();
  const int port = settings.multicastPort.value_or(settings.port);
  auto membership = bindAndJoin(settings.multicastGroup, port);
  if (!membership) co_return;
  try {
    QUdpSocket* socket = membership->socket.get();
    // With the socket as context object, the connections end when the socket does. The handlers
    // run later from the event loop, and nothing suspends before the end of this block, so
    // drainDatagrams() finds socket_ and listenedGroup_ already set.
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [this] { drainDatagrams(); });
    QObject::connect(socket, &QUdpSocket::errorOccurred, socket, [this, socket] {
      const QString error = socket->errorString();
      log.warning(QStringLiteral("Multicast listener failed"), error);
      host_.networkLog().log(NetworkLogChannel::udp, QStringLiteral("Listener failed: ") + error);
    });
    QHostAddress group;
    group.setAddress(settings.multicastGroup);
    listenedGroup_ = group;
    socket_ = std::move(membership->socket);
    listening_ = true;
    host_.networkLog().log(
        NetworkLogChannel::udp,
        QStringLiteral("%1 multicast listener on %2 via %3")
            .arg(wasRunning ? QStringLiteral("Restarting") : QStringLiteral("Starting"), QString::number(port),
                 membership->names.isEmpty() ? QStringLiteral("no interface")
                                             : membership->names.join(QStringLiteral(", "))));
  } catch (...) {
    const QString error = currentErrorText();
    dispose(std::move(membership->socket));
    log.warning(QStringLiteral("Failed to start multicast listener"), error);
    host_.networkLog().log(NetworkLogChannel::udp, QStringLiteral("Listener startup failed: ") + error);
  }
}

// Returns nothing only when the socket cannot be bound or configured. Joining no interface at all
// is just logged: the caller still gets a bound socket, with an empty list of names.
std::optional<MulticastService::Membership> MulticastService::bindAndJoin(const QString& group, int port) {
  Membership membership;
  membership.socket = std::make_unique<QUdpSocket>();
  QUdpSocket& socket = *membership.socket;
  if (!socket.bind(QHostAddress::AnyIPv4, quint16(port), QUdpSocket::ShareAddress)) {
    log.warning(QStringLiteral("Failed to bind socket"), socket.errorString());
    return std::nullopt;
  }
  try {
    setIntOption(socket, IP_TTL, 1, "IP_TTL");
    // Linux hands a socket bound to the wildcard address the datagrams of every group
    // any socket of this host joined; only the group we joined is ours to hear.
    setIntOption(socket, IP_MULTICAST_ALL, 0, "IP_MULTICAST_ALL");
    for (const QNetworkInterface& interface : usableInterfaces()) {
      try {
        // Membership is held per interface, so each one needs its own request. The interface is
        // chosen by index, which takes precedence over the address; that is why the address can
        // stay at INADDR_ANY.
        ip_mreqn request{};
        request.imr_multiaddr.s_addr = htonl(parseGroup(group).toIPv4Address());
        request.imr_address.s_addr = htonl(INADDR_ANY);
        request.imr_ifindex = interface.index();
        setIpOption(socket, IP_ADD_MEMBERSHIP, &request, sizeof request, "IP_ADD_MEMBERSHIP");
        membership.names << interface.name();
        ++membership.joined;
      } catch (...) {
        log.warning(QStringLiteral("Failed to join multicast on ") + interface.name(), currentErrorText());
      }
    }
    if (membership.joined == 0) log.warning(QStringLiteral("No network interfaces joined multicast group ") + group);
    setIntOption(socket, IP_MULTICAST_LOOP, 0, "IP_MULTICAST_LOOP");
    setIntOption(socket, IP_MULTICAST_TTL, 1, "IP_MULTICAST_TTL");
  } catch (...) {
    log.warning(QStringLiteral("Failed to bind socket"), currentErrorText());
    dispose(std::move(membership.socket));
    return std::nullopt;
  }
  return membership;
}

// Has no suspension point, so the flag, the group and the socket change together. Stopping when
// nothing runs is harmless and answers false.
QCoro::Task<bool> MulticastService::stopListenerNow() {
  const bool wasRunning = listening_ || socket_;
  listening_ = false;
  listenedGroup_.clear();
  dispose(std::move(socket_));
  co_return wasRunning;
}

void MulticastService::drainDatagrams() {
  QUdpSocket* socket = socket_.get();
  // Handling a datagram can lead to the listener being stopped or restarted. Comparing with
  // socket_ on each round ends the loop then, instead of reading on from a socket that has been
  // disposed of.
  while (socket && socket == socket_.get() && socket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = socket->receiveDatagram();
    if (!datagram.isValid()) {
      if (socket == socket_.get()) log.warning(QStringLiteral("Failed to read multicast datagram"), socket->errorString());
      break;
    }
    // Only what was sent to the group counts: a datagram sent straight to our port
    // claims an announcement nobody made on the link.
    if (datagram.destinationAddress() != listenedGroup_) {
      log.fine(QStringLiteral("Ignored datagram from %1 to %2")
                   .arg(datagram.senderAddress().toString(), datagram.destinationAddress().toString()));
      continue;
    }
    // Not awaited: it runs up to its first suspension, and draining goes on while a hello is in
    // flight. That is why the coroutine takes its arguments by value and catches its own
    // exceptions.
    handleDatagram(datagram.data(), datagram.senderAddress());
  }
}

QCoro::Task<> MulticastService::handleDatagram(QByteArray payload, QHostAddress sender) {
  const auto alive = lifetime_.watch();
  try {
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input. The conversion to QString does the actual decoding, so hasError() can only be asked
    // after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(payload);
    if (decoder.hasError()) throw std::runtime_error("Invalid UTF-8 in announcement");
    const QStringList parts = text.split(QLatin1Char('|'));
    // Any tag starting with F is accepted and fields after the third are ignored, so
    // "F11|abc|8080|x" is treated like "F10|abc|8080". Our own fingerprint is dropped, so this
    // device never handles itself as a neighbour.
    if (parts.size() < 3 || !parts[0].startsWith(QLatin1Char('F')) || parts[1] == host_.ownFingerprint()) {
      co_return;
    }
    if (!handler_().isDiscoverable() || !host_.runningServer()) co_return;

    // Gives the plain dotted form even for an IPv4 address mapped into IPv6; the text must match
    // the address under which the device is listed.
    const QString ip = QHostAddress(sender.toIPv4Address()).toString();
    const QString& fingerprint = parts[1];
    // The fingerprint goes along so that an exit removes the entry at this address only if it
    // belongs to the device that is leaving.
    if (parts[2] == exitMarker) {
      if (handler_().removeDeviceByIp(ip, fingerprint)) {
        host_.networkLog().log(NetworkLogChannel::udp, QStringLiteral("Exit announcement from ") + ip);
      }
      co_return;
    }
    if (const auto port = parsePort(parts[2])) {
      host_.networkLog().log(
          NetworkLogChannel::udp,
          QStringLiteral("Announcement from %1; TCP endpoint %1:%2").arg(ip, QString::number(*port)));
      // Reported before the hello is awaited, so the announcement counts even when the endpoint
      // does not answer.
      handler_().markUdpPresence(fingerprint);
      co_await handler_().helloEndpoint(ip, *port, fingerprint);
    } else {
      host_.networkLog().log(
          NetworkLogChannel::udp,
          QStringLiteral("Announcement from %1 with invalid TCP port %2").arg(ip, peerText(parts[2])));
    }
  } catch (...) {
    // The failure may come from the hello, after a wait in which the service was destroyed; host_
    // must not be reached through it then.
    if (alive) host_.networkLog().log(NetworkLogChannel::udp, peerText(currentErrorText()));
  }
}

}  // namespace pelmora
