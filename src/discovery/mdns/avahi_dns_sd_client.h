#pragma once

#include "discovery/mdns/dns_sd_client.h"
#include "discovery/mdns/qt_avahi_poll.h"

#include <avahi-client/client.h>

#include <QObject>
#include <QTimer>

namespace pelmora {

class NetworkLogService;

// DNS-SD through the Avahi daemon on the system bus. The connection is made on first
// use and survives the daemon: while no daemon serves, advertisements and browses wait
// quietly (one warning says DNS-SD is off) and go out again when it returns.
class AvahiDnsSdClient : public QObject, public DnsSdClient {
  Q_OBJECT

 public:
  explicit AvahiDnsSdClient(NetworkLogService& networkLog);
  ~AvahiDnsSdClient() override;

  std::unique_ptr<DnsSdAdvertisement> createAdvertisement(const DnsSdAdvertisementRequest& request) override;
  std::unique_ptr<DnsSdBrowse> createBrowse(const QString& type) override;

  // Connects to the daemon unless a connection exists or is being made.
  void connectClient();
  // The client while the daemon serves requests, else none.
  AvahiClient* runningClient() const;

 signals:
  // The daemon began or stopped serving; objects re-check runningClient(). When it
  // stopped, they must free their Avahi objects before this signal returns.
  void availabilityChanged();

 private:
  static void onClientState(AvahiClient* client, AvahiClientState state, void* userdata);
  void applyState(AvahiClientState state, int error);
  void dropClient();
  void reportUnavailable(const QString& reason);

  QtAvahiPoll poll_;
  NetworkLogService& networkLog_;
  AvahiClient* client_ = nullptr;
  bool running_ = false;
  bool reportedUnavailable_ = false;
  quint64 clientSerial_ = 0;
  QTimer reconnectTimer_;
};

}  // namespace pelmora
