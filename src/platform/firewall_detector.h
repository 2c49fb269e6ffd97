#pragma once

#include "platform/firewall_plan.h"

#include <QDBusConnection>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pelmora {

// Which firewall guards this machine: firewalld when its service is on the system bus,
// else ufw when its configuration says it is enabled, else none.
class FirewallDetector {
 public:
  static constexpr const char* firewalldService = "org.fedoraproject.FirewallD1";
  static constexpr const char* defaultUfwConfig = "/etc/ufw/ufw.conf";

  explicit FirewallDetector(QDBusConnection bus = QDBusConnection::systemBus(),
                            QString ufwConfigPath = QString::fromLatin1(defaultUfwConfig));

  QCoro::Task<std::optional<FirewallBackend>> activeFirewall() const;

 private:
  QCoro::Task<bool> firewalldRuns() const;
  bool ufwEnabled() const;

  QDBusConnection bus_;
  QString ufwConfigPath_;
};

}  // namespace pelmora
