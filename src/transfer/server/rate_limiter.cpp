#include "transfer/server/rate_limiter.h"

#include <algorithm>
#include <cstdint>

namespace pelmora {

namespace {
constexpr auto bucketLifetime = std::chrono::seconds(120);
}

RateLimiter::RateLimiter(int capacity, Clock clock) : capacity_(capacity), clock_(std::move(clock)) {}

bool RateLimiter::tryAcquire(const QString& key) {
  const auto now = clock_();
  std::erase_if(buckets_, [&](const auto& entry) { return now - entry.second.lastRefill > bucketLifetime; });

  auto found = buckets_.find(key);
  if (found == buckets_.end()) {
    found = buckets_.emplace(key, RateLimitBucket{capacity_, now}).first;
  } else {
    RateLimitBucket& bucket = found->second;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - bucket.lastRefill).count();
    const auto windowMicros = std::chrono::duration_cast<std::chrono::microseconds>(window).count();
    // Only whole tokens move lastRefill, so short gaps keep adding up.
    // Buckets older than bucketLifetime are gone, so this product stays far from overflow.
    const std::int64_t earned = std::int64_t(capacity_) * elapsed / windowMicros;
    if (earned >= 1) {
      bucket.tokens = int(std::clamp<std::int64_t>(bucket.tokens + earned, 0, capacity_));
      bucket.lastRefill = now;
    }
  }
  RateLimitBucket& bucket = found->second;
  if (bucket.tokens < 1) return false;
  --bucket.tokens;
  return true;
}

}  // namespace pelmora
