#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace pelmora {

// Codes of DnsSdError: failures of an advertisement, of a browse, and of finding or
// resolving a service.
inline constexpr const char* dnsSdAdvertiseError = "advertiseError";
inline constexpr const char* dnsSdBrowseError = "browseError";
inline constexpr const char* dnsSdDiscoveryError = "discoveryError";

// Messages of the resolve failures under dnsSdDiscoveryError; the service name follows.
inline constexpr const char* dnsSdServiceResolveFailed = "Failed to resolve service ";
inline constexpr const char* dnsSdUndiscoveredServiceResolveFailed = "Cannot resolve a service that was not found: ";

// A failure reported by the DNS-SD client: a code naming the kind and a message.
class DnsSdError : public std::runtime_error {
 public:
  DnsSdError(QString code, QString message)
      : std::runtime_error(message.toStdString()), code_(std::move(code)), message_(std::move(message)) {}

  const QString& code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  QString code_;
  QString message_;
};

// A service instance as browsing reports it; port, attributes and addresses are known
// once it is resolved. Attributes without a value read as empty text.
struct DnsSdService {
  QString name;
  QString type;
  int port = 0;
  std::map<QString, QString> txt;
  QStringList hostAddresses;

  std::optional<QString> attribute(const QString& key) const {
    const auto it = txt.find(key);
    if (it == txt.end()) return std::nullopt;
    return it->second;
  }

  friend bool operator==(const DnsSdService&, const DnsSdService&) = default;
};

struct DnsSdAdvertiseEvent {
  enum class Kind {
    // The name is taken on the network; the client moves to another name by itself.
    nameExists,
    // The service went out again after the start: under a new name, or after the
    // daemon came back.
    published,
  };
  Kind kind;
  QString name;
};

struct DnsSdBrowseEvent {
  enum class Kind { found, resolved, lost, resolveFailed, other };
  Kind kind;
  // A failed resolve may not know its service.
  std::optional<DnsSdService> service;
};

// One advertised service. Events and stream failures arrive as signals.
class DnsSdAdvertisement : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual QCoro::Task<> ready() = 0;
  virtual QCoro::Task<> start() = 0;
  virtual QCoro::Task<> stop() = 0;

  // The name the service goes out under now; it changes after a name collision.
  virtual QString name() const = 0;
  // Whether the service is out on the network now: false while the client has no daemon.
  virtual bool isPublished() const = 0;

 signals:
  void event(const DnsSdAdvertiseEvent& event);
  void failed(const DnsSdError& error);
};

// One browse for a service type, with the resolver of the services it finds.
class DnsSdBrowse : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual QCoro::Task<> ready() = 0;
  virtual QCoro::Task<> start() = 0;
  virtual QCoro::Task<> stop() = 0;
  // Asks for the service's port, attributes and addresses; the answer comes as a later
  // `resolved` or `resolveFailed` event.
  virtual QCoro::Task<> resolve(DnsSdService service) = 0;

 signals:
  void event(const DnsSdBrowseEvent& event);
  void failed(const DnsSdError& error);
};

struct DnsSdAdvertisementRequest {
  QString name;
  QString type;
  int port = 0;
  std::map<QString, QString> txt;
};

// The DNS-SD facility of the platform.
class DnsSdClient {
 public:
  virtual ~DnsSdClient() = default;

  virtual std::unique_ptr<DnsSdAdvertisement> createAdvertisement(const DnsSdAdvertisementRequest& request) = 0;
  virtual std::unique_ptr<DnsSdBrowse> createBrowse(const QString& type) = 0;
};

}  // namespace pelmora
