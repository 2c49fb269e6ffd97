/*
 * Joins what an API test needs into one fixture: settings and favourites over one store, a network
 * log, two fakes, and the service wired to them. Tests set the public fields of the fakes before a
 * request and read their lists and counters after it. Time stands still unless a test moves `now`,
 * which the clock given to the presence routes reads at each call.
 */
#pragma once

// A real ServerService over a temporary store, with fakes only where the real thing lives
// above this library: the nearby-devices list and the window.

#include "../../core/store_fixture.h"
#include "https_test_support.h"

#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/settings/settings_service.h"
#include "core/window_control.h"
#include "transfer/server/discovery_access.h"
#include "transfer/server/server_service.h"

#include <QTcpServer>

namespace pelmora::test {

// Answers from fields a test can set and records the calls it gets, devices and probes in order of
// arrival, so a test can also prove that a call did not happen.
class FakeDiscovery : public DiscoveryAccess {
 public:
  struct Probe {
    QString address;
    int port = 0;
    std::optional<QString> fingerprint;
    friend bool operator==(const Probe&, const Probe&) = default;
  };

  bool discoverable = true;
  std::vector<Device> devices;
  std::vector<Probe> probes;
  std::vector<int> advertisedPorts;
  int browseStarts = 0;
  int advertisingStops = 0;
  int browseStops = 0;
  bool failStopAdvertising = false;

  bool isDiscoverable() const override { return discoverable; }
  // Appends even a device that is already listed, so the size of the list is the number of calls.
  void addOrUpdateDevice(const Device& device) override { devices.push_back(device); }
  void probeAnnouncer(const QString& address, int port, const std::optional<QString>& fingerprint) override {
    probes.push_back(Probe{address, port, fingerprint});
  }
  void startAdvertising(int port) override { advertisedPorts.push_back(port); }
  void startBrowse() override { ++browseStarts; }
  QCoro::Task<> stopAdvertising() override {
    ++advertisingStops;
    // The attempt is counted before the throw. As this is a coroutine, the failure surfaces where
    // the task is awaited, not at the call.
    if (failStopAdvertising) throw std::runtime_error("advertising would not stop");
    co_return;
  }
  QCoro::Task<> stopBrowse() override {
    ++browseStops;
    co_return;
  }
};

class FakeWindow : public WindowControl {
 public:
  bool desktop = true;
  bool mounted = true;
  bool foreground = false;
  int shows = 0;
  bool isDesktopPlatform() const override { return desktop; }
  bool isMounted() const override { return mounted; }
  bool isInForeground() const override { return foreground; }
  QCoro::Task<> showAndFocusWindow() override {
    ++shows;
    co_return;
  }
};

inline const QString singleInstanceToken = QStringLiteral("k3Jx9QpL2mVb7RtY0wZs4NcA");

// A port that was free a moment ago, on every address.
inline quint16 freePort() {
  // Port 0 lets the system choose; the destructor of the probe releases the port on return, so the
  // server can bind it.
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

// Members are built from top to bottom and destroyed in reverse, so what the service is given must
// stand above it. The clock lambda holds `this`, so a fixture has to stay where it was built.
struct ServerFixture {
  StoreFixture store;
  std::shared_ptr<PersistenceService> persistence = store.open();
  SettingsService settings{*persistence};
  FavoritesService favorites{*persistence};
  NetworkLogService networkLog;
  FakeDiscovery discovery;
  FakeWindow window;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  const StoredSecurityContext& ownIdentity = identity(1);
  ServerService service{ServerServiceDependencies{
      .settings = settings,
      .identity = ownIdentity,
      .discovery = discovery,
      .presence = PresenceRoutesDependencies{.favorites = favorites,
                                             .networkLog = networkLog,
                                             .discovery = discovery,
                                             .window = window,
                                             .deviceInfo = DeviceInfo{DeviceType::linux, QStringLiteral("Linux")},
                                             .singleInstanceToken = singleInstanceToken,
                                             .clock = [this] { return now; }},
  }};

  std::optional<ServerState> start(const QString& alias = QStringLiteral("Office")) {
    return runTask(service.startServer(alias, freePort()));
  }
  // Gives 0 while the service has no state.
  quint16 port() const { return quint16(service.state() ? service.state()->port : 0); }

  bool networkLogHas(const QString& text) const {
    for (const LogEntry& entry : networkLog.state()) {
      if (entry.log == text) return true;
    }
    return false;
  }
};

}  // namespace pelmora::test
