#pragma once

#include "core/models/log_entry.h"
#include "core/network_log/network_log_lines.h"
#include "core/notifier.h"

#include <vector>

namespace pelmora {

// Where a network-log line comes from; the log writes its tag ("[TCP]", "[UDP]", "[mDNS]",
// "[STATS]") in front of the text.
enum class NetworkLogChannel { tcp, udp, mdns, stats };

// The in-app record of what this device did on the network, newest last. Held in
// memory only; every line is also written to the process log on "Network".
class NetworkLogService : public Notifier<NetworkLogLines> {
 public:
  static constexpr std::size_t maxEntries = 300;

  void log(const QString& text);
  void log(NetworkLogChannel channel, const QString& text);
  void clear();
};

}  // namespace pelmora
