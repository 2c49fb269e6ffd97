#include "platform/firewall_plan.h"

#include "core/models/multicast_endpoint.h"
#include "core/models/port.h"

#include <optional>

namespace pelmora {

namespace {

// Each script refuses anything but two numbers again, stops at the first failure with a
// status pkexec never uses (126 and 127 mean the user did not allow it), and touches
// nothing but Pelmora's own service or profiles: no default policy, no other rule, and
// a disabled firewall stays disabled. The service and the profiles are written whole,
// so a second run replaces the ports of the first.
const QString kFirewalldScript = QStringLiteral(R"(set -u
case "$1:$2" in *[!0-9:]*|:*|*:) exit 2 ;; esac
umask 022
cat > /etc/firewalld/services/pelmora.xml <<PELMORA_SERVICE || exit 1
<?xml version="1.0" encoding="utf-8"?>
<service>
  <short>Pelmora</short>
  <description>Pelmora: receiving files and finding devices on the local network</description>
  <port protocol="tcp" port="$1"/>
  <port protocol="udp" port="$2"/>
</service>
PELMORA_SERVICE
firewall-cmd --reload || exit 1
firewall-cmd --permanent --add-service=pelmora --add-service=mdns || exit 1
firewall-cmd --reload || exit 1
)");

const QString kUfwScript = QStringLiteral(R"(set -u
case "$1:$2" in *[!0-9:]*|:*|*:) exit 2 ;; esac
umask 022
cat > /etc/ufw/applications.d/pelmora <<PELMORA_PROFILES || exit 1
[Pelmora]
title=Pelmora
description=Receiving files and finding devices on the local network
ports=$1/tcp|$2/udp

[Pelmora mDNS]
title=Pelmora mDNS
description=Multicast DNS for finding Pelmora devices
ports=5353/udp
PELMORA_PROFILES
ufw app update Pelmora || exit 1
ufw app update "Pelmora mDNS" || exit 1
ufw allow Pelmora || exit 1
ufw allow "Pelmora mDNS" || exit 1
)");

}  // namespace

std::variant<FirewallPorts, FirewallFieldError> firewallPortsFromFields(const QString& portText,
                                                                         const QString& multicastText) {
  const std::optional<int> port = portFromText(portText.trimmed());
  if (!port) return FirewallFieldError{FirewallField::port};
  const auto multicast = parseMulticastText(multicastText);
  if (std::holds_alternative<MulticastTextError>(multicast)) return FirewallFieldError{FirewallField::multicast};
  return FirewallPorts{*port, std::get<MulticastEndpoint>(multicast).port.value_or(*port)};
}

FirewallPlan firewallPlanFor(FirewallBackend backend, FirewallPorts ports) {
  const QString& script = backend == FirewallBackend::firewalld ? kFirewalldScript : kUfwScript;
  return {backend,
          ports,
          QStringLiteral("pkexec"),
          {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), QString::number(ports.port),
           QString::number(ports.multicastPort)}};
}

std::variant<FirewallPlan, FirewallFieldError> buildFirewallPlan(FirewallBackend backend, const QString& portText,
                                                                 const QString& multicastText) {
  const auto ports = firewallPortsFromFields(portText, multicastText);
  if (const auto* error = std::get_if<FirewallFieldError>(&ports)) return *error;
  return firewallPlanFor(backend, std::get<FirewallPorts>(ports));
}

}  // namespace pelmora
