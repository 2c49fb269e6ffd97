#include "core/network_log/network_log_service.h"

#include "core/logging/logger.h"
#include "core/timing/phase_timings.h"

namespace pelmora {

namespace {
const Logger log("Network");

QLatin1String tagOf(NetworkLogChannel channel) {
  switch (channel) {
    case NetworkLogChannel::tcp:
      return QLatin1String("[TCP] ");
    case NetworkLogChannel::udp:
      return QLatin1String("[UDP] ");
    case NetworkLogChannel::mdns:
      return QLatin1String("[mDNS] ");
    case NetworkLogChannel::stats:
      return QLatin1String("[STATS] ");
  }
  return {};
}
}  // namespace

void NetworkLogService::log(const QString& text) {
  const ScopedPhase phase("network log");
  pelmora::log.info(text);
  const auto& current = state();
  // Drop the oldest in the same copy that appends, so the cap costs nothing extra.
  const std::size_t keep = std::min(current.size(), maxEntries - 1);
  std::vector<LogEntry> next;
  next.reserve(keep + 1);
  next.insert(next.end(), current.end() - std::ptrdiff_t(keep), current.end());
  next.push_back(LogEntry{QDateTime::currentDateTime(), text});
  setState(std::move(next));
}

void NetworkLogService::log(NetworkLogChannel channel, const QString& text) { log(tagOf(channel) + text); }

void NetworkLogService::clear() { setState({}); }

}  // namespace pelmora
