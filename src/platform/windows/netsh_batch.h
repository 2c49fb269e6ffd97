#pragma once

#include "platform/firewall_plan.h"

#include <QStringList>

#include <optional>

namespace pelmora {

// The netsh commands that replace Pelmora's Windows firewall rules: delete both rule
// names, then allow the server port (TCP) and the multicast port (UDP) for the
// executable, and mDNS. The profiles' default policy is left as the user set it. None
// when the executable path holds `%`, `"` or a control character: cmd.exe would expand
// or split it.
std::optional<QStringList> netshFirewallCommands(const QString& executablePath, FirewallPorts ports);

// The arguments of powershell that run `commands` in one elevated console, which stays
// open until a key is pressed so the user can read the results.
QStringList elevatedConsoleArguments(const QStringList& commands);

}  // namespace pelmora
