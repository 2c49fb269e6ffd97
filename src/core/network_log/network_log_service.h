#pragma once

#include "core/models/log_entry.h"
#include "core/notifier.h"

#include <vector>

namespace pelmora {

// The in-app record of what this device did on the network, newest last. Held in
// memory only; every line is also written to the process log on "Network".
class NetworkLogService : public Notifier<std::vector<LogEntry>> {
 public:
  static constexpr std::size_t maxEntries = 300;

  void log(const QString& text);
  void clear();
};

}  // namespace pelmora
