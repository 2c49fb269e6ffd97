#include "discovery/mdns/avahi_advertisement.h"

#include "discovery/mdns/avahi_dns_sd_client.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <memory>

namespace pelmora {

namespace {

// Names taken one after the other on a busy network; beyond this something else is wrong.
constexpr int maxRenames = 20;

QString alternativeName(const QString& name) {
  char* alternative = avahi_alternative_service_name(name.toUtf8().constData());
  if (!alternative) throw DnsSdError(QString::fromLatin1(dnsSdAdvertiseError), QStringLiteral("Invalid service name"));
  QString result = QString::fromUtf8(alternative);
  avahi_free(alternative);
  return result;
}

DnsSdError advertiseError(int error) {
  return DnsSdError(QString::fromLatin1(dnsSdAdvertiseError), QString::fromUtf8(avahi_strerror(error)));
}

struct StringListDeleter {
  void operator()(AvahiStringList* list) const { avahi_string_list_free(list); }
};

}  // namespace

AvahiAdvertisement::AvahiAdvertisement(AvahiDnsSdClient& client, DnsSdAdvertisementRequest request)
    : client_(&client), request_(std::move(request)), name_(request_.name) {
  connect(&client, &AvahiDnsSdClient::availabilityChanged, this, &AvahiAdvertisement::onAvailabilityChanged);
}

AvahiAdvertisement::~AvahiAdvertisement() { freeGroup(); }

QCoro::Task<> AvahiAdvertisement::ready() {
  if (!client_) throw DnsSdError(QString::fromLatin1(dnsSdAdvertiseError), QStringLiteral("DNS-SD client is gone"));
  client_->connectClient();
  co_return;
}

QCoro::Task<> AvahiAdvertisement::start() {
  started_ = true;
  publish();
  co_return;
}

QCoro::Task<> AvahiAdvertisement::stop() {
  started_ = false;
  freeGroup();
  co_return;
}

void AvahiAdvertisement::onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
  if (state != AVAHI_ENTRY_GROUP_COLLISION && state != AVAHI_ENTRY_GROUP_FAILURE) return;
  auto* self = static_cast<AvahiAdvertisement*>(userdata);
  const int error = state == AVAHI_ENTRY_GROUP_FAILURE ? avahi_client_errno(avahi_entry_group_get_client(group)) : 0;
  const quint64 serial = self->groupSerial_;
  // Handled after Avahi's callback has returned: the handling resets or frees the group.
  QMetaObject::invokeMethod(
      self,
      [self, serial, state, error] {
        if (serial != self->groupSerial_ || !self->group_) return;
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
          self->onCollision();
        } else {
          self->onFailure(error);
        }
      },
      Qt::QueuedConnection);
}

void AvahiAdvertisement::onAvailabilityChanged() {
  if (!client_ || !client_->runningClient()) {
    freeGroup();
    return;
  }
  if (!started_ || group_) return;
  // Back after the daemon left: try the wanted name first, it may be free again.
  name_ = request_.name;
  try {
    publish();
    if (group_) emit event({DnsSdAdvertiseEvent::Kind::published, name_});
  } catch (const DnsSdError& error) {
    emit failed(error);
  }
}

void AvahiAdvertisement::onCollision() {
  if (!client_ || !client_->runningClient()) return;
  try {
    const QString taken = name_;
    name_ = alternativeName(name_);
    emit event({DnsSdAdvertiseEvent::Kind::nameExists, taken});
    avahi_entry_group_reset(group_);
    publish();
    emit event({DnsSdAdvertiseEvent::Kind::published, name_});
  } catch (const DnsSdError& error) {
    emit failed(error);
  }
}

void AvahiAdvertisement::onFailure(int error) {
  // Failures while the daemon goes away are the client's to report, once.
  if (!client_ || !client_->runningClient()) return;
  emit failed(advertiseError(error));
}

void AvahiAdvertisement::publish() {
  AvahiClient* client = client_ ? client_->runningClient() : nullptr;
  // Without a daemon the service waits and goes out when the daemon is there.
  if (!client) return;
  if (!group_) {
    ++groupSerial_;
    group_ = avahi_entry_group_new(client, &onGroupState, this);
    if (!group_) throw advertiseError(avahi_client_errno(client));
  }
  AvahiStringList* list = nullptr;
  for (const auto& [key, value] : request_.txt) {
    list = avahi_string_list_add_pair(list, key.toUtf8().constData(), value.toUtf8().constData());
  }
  const std::unique_ptr<AvahiStringList, StringListDeleter> txt(list);
  const QByteArray type = request_.type.toUtf8();
  for (int renames = 0;; ++renames) {
    const int result = avahi_entry_group_add_service_strlst(
        group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.toUtf8().constData(),
        type.constData(), nullptr, nullptr, quint16(request_.port), txt.get());
    // Taken by another client of the same daemon: that one is told at once, not by probing.
    if (result == AVAHI_ERR_COLLISION && renames < maxRenames) {
      const QString taken = name_;
      name_ = alternativeName(name_);
      emit event({DnsSdAdvertiseEvent::Kind::nameExists, taken});
      continue;
    }
    if (result < 0) {
      freeGroup();
      throw advertiseError(result);
    }
    break;
  }
  if (const int result = avahi_entry_group_commit(group_); result < 0) {
    freeGroup();
    throw advertiseError(result);
  }
}

void AvahiAdvertisement::freeGroup() {
  ++groupSerial_;
  // A client that is gone took its groups with it.
  if (group_ && client_) avahi_entry_group_free(group_);
  group_ = nullptr;
}

}  // namespace pelmora
