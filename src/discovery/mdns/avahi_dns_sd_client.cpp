#include "discovery/mdns/avahi_dns_sd_client.h"

#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/mdns/avahi_advertisement.h"
#include "discovery/mdns/avahi_browse.h"

#include <avahi-common/error.h>

namespace pelmora {

namespace {

const Logger log("Mdns");

// A connection that failed for another reason than the daemon leaving (no system bus,
// say) is tried again this often; the daemon's own return is noticed at once.
constexpr std::chrono::milliseconds reconnectDelay{5000};

}  // namespace

AvahiDnsSdClient::AvahiDnsSdClient(NetworkLogService& networkLog) : networkLog_(networkLog) {
  reconnectTimer_.setSingleShot(true);
  reconnectTimer_.setInterval(reconnectDelay);
  connect(&reconnectTimer_, &QTimer::timeout, this, &AvahiDnsSdClient::connectClient);
}

AvahiDnsSdClient::~AvahiDnsSdClient() {
  if (client_) avahi_client_free(client_);
}

std::unique_ptr<DnsSdAdvertisement> AvahiDnsSdClient::createAdvertisement(const DnsSdAdvertisementRequest& request) {
  return std::make_unique<AvahiAdvertisement>(*this, request);
}

std::unique_ptr<DnsSdBrowse> AvahiDnsSdClient::createBrowse(const QString& type) {
  return std::make_unique<AvahiBrowse>(*this, type);
}

void AvahiDnsSdClient::connectClient() {
  if (client_ || reconnectTimer_.isActive()) return;
  ++clientSerial_;
  int error = 0;
  // Without a daemon the client waits for one on the bus instead of failing.
  AvahiClient* client = avahi_client_new(poll_.api(), AVAHI_CLIENT_NO_FAIL, &onClientState, this, &error);
  if (!client) {
    reportUnavailable(QString::fromUtf8(avahi_strerror(error)));
    reconnectTimer_.start();
    return;
  }
  client_ = client;
}

AvahiClient* AvahiDnsSdClient::runningClient() const { return running_ ? client_ : nullptr; }

void AvahiDnsSdClient::onClientState(AvahiClient* client, AvahiClientState state, void* userdata) {
  auto* self = static_cast<AvahiDnsSdClient*>(userdata);
  // Known at once, so that nothing asks a client that has just failed; the rest waits
  // until Avahi's callback has returned, because it may free this very client.
  self->running_ = state == AVAHI_CLIENT_S_RUNNING;
  const int error = state == AVAHI_CLIENT_FAILURE ? avahi_client_errno(client) : 0;
  const quint64 serial = self->clientSerial_;
  QMetaObject::invokeMethod(
      self,
      [self, serial, state, error] {
        if (serial == self->clientSerial_) self->applyState(state, error);
      },
      Qt::QueuedConnection);
}

void AvahiDnsSdClient::applyState(AvahiClientState state, int error) {
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      if (reportedUnavailable_) {
        reportedUnavailable_ = false;
        log.info(QStringLiteral("Avahi daemon is available again; DNS-SD is on"));
        networkLog_.log(NetworkLogChannel::mdns, QStringLiteral("Avahi daemon is available again; DNS-SD is on"));
      }
      emit availabilityChanged();
      break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
      // The daemon is re-establishing its host name; services go out once it runs.
      emit availabilityChanged();
      break;
    case AVAHI_CLIENT_CONNECTING:
      reportUnavailable(QStringLiteral("no Avahi daemon on the system bus"));
      emit availabilityChanged();
      break;
    case AVAHI_CLIENT_FAILURE:
      reportUnavailable(QString::fromUtf8(avahi_strerror(error)));
      dropClient();
      // A new client waits for the daemon to come back; other failures are retried later.
      if (error == AVAHI_ERR_DISCONNECTED) {
        connectClient();
      } else {
        reconnectTimer_.start();
      }
      break;
  }
}

void AvahiDnsSdClient::dropClient() {
  running_ = false;
  // Every group, browser and resolver goes with the client: their owners let go first.
  emit availabilityChanged();
  if (client_) avahi_client_free(client_);
  client_ = nullptr;
  ++clientSerial_;
}

void AvahiDnsSdClient::reportUnavailable(const QString& reason) {
  if (reportedUnavailable_) return;
  reportedUnavailable_ = true;
  log.warning(QStringLiteral("Avahi daemon not available; DNS-SD is off until it returns"), reason);
  networkLog_.log(NetworkLogChannel::mdns,
                  QStringLiteral("Avahi daemon not available; DNS-SD is off until it returns"));
}

}  // namespace pelmora
