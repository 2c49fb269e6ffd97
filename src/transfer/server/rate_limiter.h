#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <map>

namespace pelmora {

struct RateLimitBucket {
  int tokens = 0;
  std::chrono::steady_clock::time_point lastRefill;

  friend bool operator==(const RateLimitBucket&, const RateLimitBucket&) = default;
};

// A token bucket per client key: `capacity` requests at once, then `capacity` per
// window. Buckets idle for more than two windows are forgotten.
class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::seconds window{60};

  explicit RateLimiter(int capacity, Clock clock = &std::chrono::steady_clock::now);

  bool tryAcquire(const QString& key);

  int capacity() const { return capacity_; }
  const std::map<QString, RateLimitBucket>& buckets() const { return buckets_; }

 private:
  int capacity_;
  Clock clock_;
  std::map<QString, RateLimitBucket> buckets_;
};

}  // namespace pelmora
