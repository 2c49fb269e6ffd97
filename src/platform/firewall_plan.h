#pragma once

#include <QString>
#include <QStringList>

#include <variant>

namespace pelmora {

enum class FirewallBackend { firewalld, ufw };

// The dialog field whose text could not be used.
enum class FirewallField { port, multicast };

struct FirewallFieldError {
  FirewallField field;
  friend bool operator==(const FirewallFieldError&, const FirewallFieldError&) = default;
};

struct FirewallPorts {
  int port = 0;           // TCP, the server
  int multicastPort = 0;  // UDP, discovery announcements
  friend bool operator==(const FirewallPorts&, const FirewallPorts&) = default;
};

// One elevated command that opens exactly our ports on one firewall.
struct FirewallPlan {
  FirewallBackend backend;
  FirewallPorts ports;
  QString program;
  QStringList arguments;
  friend bool operator==(const FirewallPlan&, const FirewallPlan&) = default;
};

inline constexpr int mdnsPort = 5353;

// The port field's text (trimmed, decimal, 1 to 65535) and the multicast field's
// "group[:port]" (the server port when no port follows the group), checked as the
// port and discovery dialog checks them before it stores them.
std::variant<FirewallPorts, FirewallFieldError> firewallPortsFromFields(const QString& portText,
                                                                         const QString& multicastText);

// `pkexec /bin/sh -c <fixed script> sh <port> <multicast port>`: the numbers travel as
// arguments and never become part of the script's text.
FirewallPlan firewallPlanFor(FirewallBackend backend, FirewallPorts ports);

std::variant<FirewallPlan, FirewallFieldError> buildFirewallPlan(FirewallBackend backend, const QString& portText,
                                                                 const QString& multicastText);

}  // namespace pelmora
