/*
 * Declares the browse that stands between Avahi's C callbacks and the DnsSdBrowse signals. The
 * static callbacks receive the object as userdata and pass copied data to the handle methods,
 * which run later from the event loop. Browser, instances and resolutions live and end together in
 * closeBrowser().
 */
#pragma once

#include "discovery/mdns/dns_sd_client.h"

#include <avahi-client/lookup.h>

#include <QPointer>

#include <map>
#include <memory>
#include <vector>

namespace pelmora {

class AvahiDnsSdClient;

// An Avahi service browser for one type. Avahi reports a service once per interface and
// protocol; here a service is one name: found with its first instance, lost with its
// last, and resolved on all of its instances at once, their addresses merged.
class AvahiBrowse : public DnsSdBrowse {
  Q_OBJECT

 public:
  AvahiBrowse(AvahiDnsSdClient& client, QString type);
  ~AvahiBrowse() override;

  QCoro::Task<> ready() override;
  QCoro::Task<> start() override;
  QCoro::Task<> stop() override;
  QCoro::Task<> resolve(DnsSdService service) override;

 private:
  // One sighting of a service. All three fields make up its identity, since a removal must match
  // the earlier report exactly.
  struct Instance {
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    QByteArray domain;
    friend bool operator==(const Instance&, const Instance&) = default;
  };

  // A resolve request in progress, with the resolvers that have not answered yet. It owns them:
  // whoever drops an entry must pass it to freeResolvers() first.
  struct Resolution {
    quint64 id = 0;
    std::vector<AvahiServiceResolver*> resolvers;
    DnsSdService service;
    bool resolved = false;
  };

  // Owned copy of a browser callback's arguments, as Avahi's strings do not outlive the callback.
  struct BrowserEvent {
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    AvahiBrowserEvent event;
    QString name;
    QByteArray domain;
    int error;
  };

  // When found is false, address and txt stay empty.
  struct ResolverAnswer {
    AvahiServiceResolver* resolver;
    bool found;
    QString name;
    QString address;
    int port;
    std::map<QString, QString> txt;
  };

  static void onBrowserEvent(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                             AvahiLookupResultFlags flags, void* userdata);
  static void onResolverEvent(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                              AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                              const char* hostName, const AvahiAddress* address, uint16_t port,
                              AvahiStringList* txt, AvahiLookupResultFlags flags, void* userdata);
  void handleBrowserEvent(const BrowserEvent& event);
  void handleResolverAnswer(const ResolverAnswer& answer);
  void startResolver(Resolution& resolution, const QString& name, const Instance& instance);
  void finishResolution(const QString& name);
  void freeResolvers(const Resolution& resolution);
  void onAvailabilityChanged();
  // Creates the browser; throws DnsSdError.
  void openBrowser();
  void closeBrowser();
  DnsSdService serviceNamed(const QString& name) const;

  QPointer<AvahiDnsSdClient> client_;
  QString type_;
  AvahiServiceBrowser* browser_ = nullptr;
  // Changes with every opening and closing, which makes queued callbacks from before recognisable
  // as stale.
  quint64 browserSerial_ = 0;
  // Whether browsing is wanted, even while no daemon allows a browser to exist.
  bool started_ = false;
  // By service name; a name is present only while it has at least one instance.
  std::map<QString, std::vector<Instance>> instances_;
  std::map<QString, Resolution> resolutions_;
  // Never reset, so a leftover settle timer cannot match a newer resolution.
  quint64 lastResolutionId_ = 0;
};

}  // namespace pelmora
