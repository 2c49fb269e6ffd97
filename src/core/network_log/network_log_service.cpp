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
  NetworkLogLines next = state();
  // Kept in UTC and shown in local time: finding the local time reads the time zone's
  // file again each time, and a receive of many files logs thousands of lines.
  next.append(LogEntry{QDateTime::currentDateTimeUtc(), text}, maxEntries);
  setState(std::move(next));
}

void NetworkLogService::log(NetworkLogChannel channel, const QString& text) { log(tagOf(channel) + text); }

void NetworkLogService::clear() { setState({}); }

}  // namespace pelmora
