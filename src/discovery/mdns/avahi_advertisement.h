#pragma once

#include "discovery/mdns/dns_sd_client.h"

#include <avahi-client/publish.h>

#include <QPointer>

namespace pelmora {

class AvahiDnsSdClient;

// One service in an Avahi entry group. A name already in use, here or on the network,
// moves the service to Avahi's alternative name ("Name #2") so that it never silently
// drops out; the daemon leaving frees the group, its return publishes it again.
class AvahiAdvertisement : public DnsSdAdvertisement {
  Q_OBJECT

 public:
  AvahiAdvertisement(AvahiDnsSdClient& client, DnsSdAdvertisementRequest request);
  ~AvahiAdvertisement() override;

  QCoro::Task<> ready() override;
  QCoro::Task<> start() override;
  QCoro::Task<> stop() override;
  QString name() const override { return name_; }
  bool isPublished() const override { return group_ != nullptr; }

 private:
  static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata);
  void onAvailabilityChanged();
  void onCollision();
  void onFailure(int error);
  // Adds the service to the group and commits it; throws DnsSdError.
  void publish();
  void freeGroup();

  QPointer<AvahiDnsSdClient> client_;
  DnsSdAdvertisementRequest request_;
  QString name_;
  AvahiEntryGroup* group_ = nullptr;
  quint64 groupSerial_ = 0;
  bool started_ = false;
};

}  // namespace pelmora
