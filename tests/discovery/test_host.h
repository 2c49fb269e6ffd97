#pragma once

#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"

#include <QStringList>

namespace pelmora::test {

// A network log a test can trim, to drop the lines of its own markers.
class EditableNetworkLog : public NetworkLogService {
 public:
  using NetworkLogService::setState;
};

// The program around discovery as plain values a test sets: settings, server, paired
// devices and busy peers. Paired-device updates are recorded.
class TestHost : public DiscoveryHost {
 public:
  TestHost() {
    settings_.deviceName = QStringLiteral("Tester");
    settings_.port = 41284;
    settings_.multicastGroup = QStringLiteral("224.0.0.192");
  }

  SettingsState settings() const override { return settings_; }
  std::optional<RunningServer> runningServer() const override { return server_; }
  QString ownFingerprint() const override { return fingerprint_; }
  std::vector<FavoriteDevice> favorites() const override { return favorites_; }
  QCoro::Task<> updateFavoriteDevice(QString fingerprint, QString alias, QString ip, int port) override {
    favoriteUpdates_ << QStringLiteral("%1 %2 %3:%4").arg(fingerprint, alias, ip).arg(port);
    for (auto& favorite : favorites_) {
      if (favorite.fingerprint == fingerprint) {
        favorite.alias = alias;
        favorite.ip = ip;
        favorite.port = port;
      }
    }
    co_return;
  }
  std::set<QString> busyFingerprints() const override { return busy_; }
  NetworkLogService& networkLog() override { return log_; }

  // The network log's texts, oldest first.
  QStringList logLines() const {
    QStringList lines;
    for (const auto& entry : log_.state()) lines << entry.log;
    return lines;
  }

  SettingsState settings_;
  std::optional<RunningServer> server_ = RunningServer{QStringLiteral("Tester"), 41284};
  QString fingerprint_ = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
  std::vector<FavoriteDevice> favorites_;
  std::set<QString> busy_;
  QStringList favoriteUpdates_;
  EditableNetworkLog log_;
};

}  // namespace pelmora::test
