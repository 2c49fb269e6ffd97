/*
 * Browses one service type and turns Avahi's per-interface reports into events about service
 * names. Avahi's callbacks copy their arguments and queue a handler on the Qt event loop, and the
 * handlers alone change the tables of instances and resolutions. Each queued call carries the
 * browser serial of its time, so whatever was queued before a close is dropped after it. A
 * resolution runs one Avahi resolver per instance and ends when all have answered, when the settle
 * time after the first success is over, or when the browse closes or the service is lost.
 */
#include "discovery/mdns/avahi_browse.h"

#include "discovery/mdns/avahi_dns_sd_client.h"

#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace pelmora {

namespace {

// Once one instance of a service has answered, the others get this long to add their
// addresses; an interface that cannot reach the service would hold the answer for the
// full Avahi time-out of several seconds.
constexpr std::chrono::milliseconds resolveSettleTime{500};

QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// Turns a TXT list into a map: "a=1", "flag", "a=2" gives a → "1" and flag → "". The explicit size
// keeps bytes after an embedded NUL in the value, and key and value are Avahi allocations that
// must go back through avahi_free.
std::map<QString, QString> attributesOf(AvahiStringList* txt) {
  std::map<QString, QString> attributes;
  for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
    char* key = nullptr;
    char* value = nullptr;
    size_t size = 0;
    if (avahi_string_list_get_pair(item, &key, &value, &size) != 0) continue;
    // A key given twice keeps its first value, as DNS-SD readers do.
    attributes.emplace(QString::fromUtf8(key), value ? QString::fromUtf8(value, qsizetype(size)) : QString());
    avahi_free(key);
    avahi_free(value);
  }
  return attributes;
}

}  // namespace

AvahiBrowse::AvahiBrowse(AvahiDnsSdClient& client, QString type) : client_(&client), type_(std::move(type)) {
  // The client emits this signal just before it frees its AvahiClient, so the slot has to run
  // inside the emit, while the browser and resolvers can still be freed.
  connect(&client, &AvahiDnsSdClient::availabilityChanged, this, &AvahiBrowse::onAvailabilityChanged);
}

AvahiBrowse::~AvahiBrowse() { closeBrowser(); }

// Only gets the connection going; it does not wait for a daemon. The exception is held in the task
// and reaches whoever awaits it.
QCoro::Task<> AvahiBrowse::ready() {
  if (!client_) throw DnsSdError(QString::fromLatin1(dnsSdBrowseError), QStringLiteral("DNS-SD client is gone"));
  client_->connectClient();
  co_return;
}

QCoro::Task<> AvahiBrowse::start() {
  // Set before opening: if there is no daemon yet, or opening throws, the next availabilityChanged
  // sees the wish to browse and tries again.
  started_ = true;
  if (!browser_) openBrowser();
  co_return;
}

QCoro::Task<> AvahiBrowse::stop() {
  started_ = false;
  closeBrowser();
  co_return;
}

// Only the name of the given service is used; interfaces, protocols and domains come from the
// instances the browser has reported, so a name not currently found is refused.
QCoro::Task<> AvahiBrowse::resolve(DnsSdService service) {
  const QString name = service.name;
  AvahiClient* client = client_ ? client_->runningClient() : nullptr;
  const auto found = instances_.find(name);
  if (!client || !browser_ || found == instances_.end()) {
    throw DnsSdError(QString::fromLatin1(dnsSdDiscoveryError),
                     QString::fromLatin1(dnsSdUndiscoveredServiceResolveFailed) + name);
  }
  // A resolution under way answers for this request too.
  if (resolutions_.contains(name)) co_return;
  Resolution& resolution = resolutions_[name];
  resolution.id = ++lastResolutionId_;
  resolution.service = serviceNamed(name);
  for (const Instance& instance : found->second) startResolver(resolution, name, instance);
  // The empty entry must go before the throw, or the check above would take every later request
  // for this name as already under way.
  if (resolution.resolvers.empty()) {
    resolutions_.erase(name);
    throw DnsSdError(QString::fromLatin1(dnsSdDiscoveryError),
                     QString::fromLatin1(dnsSdServiceResolveFailed) + name + QStringLiteral(": ") +
                         QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
  }
}

void AvahiBrowse::onBrowserEvent(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                                 AvahiBrowserEvent event, const char* name, const char*, const char* domain,
                                 AvahiLookupResultFlags, void* userdata) {
  auto* self = static_cast<AvahiBrowse*>(userdata);
  // The error belongs to the client and may be overwritten by a later call, so it is read now and
  // not in the queued handler.
  const int error = event == AVAHI_BROWSER_FAILURE ? avahi_client_errno(avahi_service_browser_get_client(browser)) : 0;
  BrowserEvent copy{interface, protocol, event, text(name), QByteArray(domain ? domain : ""), error};
  const quint64 serial = self->browserSerial_;
  // Handled after Avahi's callback has returned: a handler may free this browser.
  QMetaObject::invokeMethod(
      self,
      [self, serial, copy = std::move(copy)] {
        // Opening and closing both raise the serial. An event queued under serial 1 is ignored
        // once a close has made it 2, and also after a reopening has made it 3.
        if (serial == self->browserSerial_ && self->browser_) self->handleBrowserEvent(copy);
      },
      Qt::QueuedConnection);
}

void AvahiBrowse::onResolverEvent(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                                  AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                                  const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                                  AvahiLookupResultFlags, void* userdata) {
  auto* self = static_cast<AvahiBrowse*>(userdata);
  // The resolver pointer serves as the key by which the handler finds this answer's place in its
  // resolution; the strings and the TXT list are copied because Avahi's own are valid only during
  // the callback.
  ResolverAnswer answer{resolver, event == AVAHI_RESOLVER_FOUND, text(name), QString(), port, {}};
  if (answer.found) {
    if (address) {
      char buffer[AVAHI_ADDRESS_STR_MAX];
      answer.address = text(avahi_address_snprint(buffer, sizeof buffer, address));
    }
    answer.txt = attributesOf(txt);
  }
  const quint64 serial = self->browserSerial_;
  QMetaObject::invokeMethod(
      self,
      [self, serial, answer = std::move(answer)] {
        if (serial == self->browserSerial_) self->handleResolverAnswer(answer);
      },
      Qt::QueuedConnection);
}

void AvahiBrowse::handleBrowserEvent(const BrowserEvent& event) {
  switch (event.event) {
    case AVAHI_BROWSER_NEW: {
      const Instance instance{event.interface, event.protocol, event.domain};
      auto& instances = instances_[event.name];
      // A repeated report is ignored, so it neither starts a second resolver nor counts as another
      // instance.
      if (std::find(instances.begin(), instances.end(), instance) != instances.end()) return;
      instances.push_back(instance);
      // A service seen on one interface over IPv4 and IPv6 makes two instances but one found
      // event, sent for the first.
      if (instances.size() == 1) {
        emit this->event({DnsSdBrowseEvent::Kind::found, serviceNamed(event.name)});
      } else if (const auto resolution = resolutions_.find(event.name); resolution != resolutions_.end()) {
        // An instance that turns up during a resolution joins it, so its address can still be
        // merged into the answer.
        startResolver(resolution->second, event.name, instance);
      }
      return;
    }
    case AVAHI_BROWSER_REMOVE: {
      const auto found = instances_.find(event.name);
      if (found == instances_.end()) return;
      std::erase(found->second, Instance{event.interface, event.protocol, event.domain});
      if (!found->second.empty()) return;
      instances_.erase(found);
      // A resolution cut short here sends no resolveFailed; the lost event is its end. Both tables
      // are cleared of the name before the emit, so listeners meet a consistent state.
      if (auto resolution = resolutions_.extract(event.name)) freeResolvers(resolution.mapped());
      emit this->event({DnsSdBrowseEvent::Kind::lost, serviceNamed(event.name)});
      return;
    }
    case AVAHI_BROWSER_FAILURE:
      // Failures while the daemon goes away are the client's to report, once.
      if (client_ && client_->runningClient()) {
        emit failed(DnsSdError(QString::fromLatin1(dnsSdBrowseError), QString::fromUtf8(avahi_strerror(event.error))));
      }
      return;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
      emit this->event({DnsSdBrowseEvent::Kind::other, std::nullopt});
      return;
  }
}

// Each resolver counts once: its first answer, good or bad, removes and frees it. An update from
// the same resolver queued behind that answer no longer finds it in the list and is dropped before
// the pointer is used.
void AvahiBrowse::handleResolverAnswer(const ResolverAnswer& answer) {
  const auto found = resolutions_.find(answer.name);
  if (found == resolutions_.end()) return;
  Resolution& resolution = found->second;
  const auto resolver = std::find(resolution.resolvers.begin(), resolution.resolvers.end(), answer.resolver);
  if (resolver == resolution.resolvers.end()) return;
  resolution.resolvers.erase(resolver);
  avahi_service_resolver_free(answer.resolver);
  if (answer.found) {
    // Port and attributes come from the first success; later ones add only addresses not yet in
    // the list.
    if (!resolution.resolved) {
      resolution.resolved = true;
      resolution.service.port = answer.port;
      resolution.service.txt = answer.txt;
      if (!resolution.resolvers.empty()) {
        // The timer is not cancelled when the resolution ends early, hence the id: a timer set for
        // id 7 leaves a newer resolution of the same name, id 8, alone.
        QTimer::singleShot(resolveSettleTime, this, [this, name = answer.name, id = resolution.id] {
          const auto pending = resolutions_.find(name);
          if (pending != resolutions_.end() && pending->second.id == id) finishResolution(name);
        });
      }
    }
    if (!answer.address.isEmpty() && !resolution.service.hostAddresses.contains(answer.address)) {
      resolution.service.hostAddresses.append(answer.address);
    }
  }
  // With no resolver left there is nothing to wait for. This also ends a resolution in which every
  // resolver failed, as resolveFailed.
  if (resolution.resolvers.empty()) finishResolution(answer.name);
}

// Adds nothing when there is no running client or Avahi refuses; resolve() detects that by the
// empty list, while a resolution already running goes on with its other resolvers.
void AvahiBrowse::startResolver(Resolution& resolution, const QString& name, const Instance& instance) {
  AvahiClient* client = client_ ? client_->runningClient() : nullptr;
  if (!client) return;
  // IPv4 addresses only, whichever protocol carried the service.
  AvahiServiceResolver* resolver = avahi_service_resolver_new(
      client, instance.interface, instance.protocol, name.toUtf8().constData(), type_.toUtf8().constData(),
      instance.domain.constData(), AVAHI_PROTO_INET, AvahiLookupFlags(0), &onResolverEvent, this);
  if (resolver) resolution.resolvers.push_back(resolver);
}

void AvahiBrowse::finishResolution(const QString& name) {
  // Taken out of the map before the emit, so a listener may ask for the same name again at once.
  // Resolvers still silent after the settle time are freed here.
  auto node = resolutions_.extract(name);
  if (!node) return;
  freeResolvers(node.mapped());
  if (node.mapped().resolved) {
    emit event({DnsSdBrowseEvent::Kind::resolved, node.mapped().service});
  } else {
    emit event({DnsSdBrowseEvent::Kind::resolveFailed, serviceNamed(name)});
  }
}

void AvahiBrowse::freeResolvers(const Resolution& resolution) {
  if (!client_) return;
  for (AvahiServiceResolver* resolver : resolution.resolvers) avahi_service_resolver_free(resolver);
}

void AvahiBrowse::onAvailabilityChanged() {
  if (!client_ || !client_->runningClient()) {
    // The daemon left: its services are not lost to us, so nothing is reported; they
    // are found again once it is back.
    closeBrowser();
    return;
  }
  // The signal can come again while the daemon keeps serving; an open browser is then kept, along
  // with its instances.
  if (!started_ || browser_) return;
  try {
    openBrowser();
  } catch (const DnsSdError& error) {
    emit failed(error);
  }
}

void AvahiBrowse::openBrowser() {
  AvahiClient* client = client_ ? client_->runningClient() : nullptr;
  // Without a daemon the browse waits and begins when the daemon is there.
  if (!client) return;
  // Raised before the browser exists, so its callbacks already carry the new serial.
  ++browserSerial_;
  // Any interface, any protocol and the default domain; each event names the actual ones, which
  // the resolver needs later.
  browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.toUtf8().constData(),
                                       nullptr, AvahiLookupFlags(0), &onBrowserEvent, this);
  if (!browser_) {
    throw DnsSdError(QString::fromLatin1(dnsSdBrowseError),
                     QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
  }
}

// May be called repeatedly and with nothing open. It forgets instances without lost events, so
// after a reopening the same services are reported as found anew.
void AvahiBrowse::closeBrowser() {
  ++browserSerial_;
  for (const auto& [name, resolution] : resolutions_) freeResolvers(resolution);
  resolutions_.clear();
  instances_.clear();
  // A client that is gone took its browsers and resolvers with it.
  if (browser_ && client_) avahi_service_browser_free(browser_);
  browser_ = nullptr;
}

// A service with name and type only; port, attributes and addresses stay at their defaults until
// resolvers fill them.
DnsSdService AvahiBrowse::serviceNamed(const QString& name) const {
  DnsSdService service;
  service.name = name;
  service.type = type_;
  return service;
}

}  // namespace pelmora
