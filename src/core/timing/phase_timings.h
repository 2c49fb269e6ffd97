#pragma once

#include <QString>

#include <chrono>
#include <vector>

namespace pelmora {

// Where a transfer's time goes, summed per named phase for this process: the
// benchmarks print it beside their totals. A phase costs two clock readings; nothing is
// printed unless a caller asks for the report.
class PhaseTimings {
 public:
  struct Total {
    const char* name;  // a string literal: slots are found by its address
    std::chrono::nanoseconds spent{0};
    long long count = 0;
  };

  static PhaseTimings& ofProcess();

  void add(const char* name, std::chrono::nanoseconds spent);
  const std::vector<Total>& totals() const { return totals_; }
  void reset() { totals_.clear(); }
  // One line per phase, in the order first seen: its total, its count and the mean per
  // item of `items` (files), then what the phases leave of `wall`. Phases marked
  // "(overlaps)" run beside others and are left out of that remainder.
  QString report(const QString& side, std::chrono::nanoseconds wall, std::chrono::nanoseconds cpu,
                 long long items) const;

 private:
  std::vector<Total> totals_;
};

// Adds the time from its creation to its end to the named phase.
class ScopedPhase {
 public:
  explicit ScopedPhase(const char* name) : name_(name), start_(std::chrono::steady_clock::now()) {}
  ~ScopedPhase() { PhaseTimings::ofProcess().add(name_, std::chrono::steady_clock::now() - start_); }
  ScopedPhase(const ScopedPhase&) = delete;
  ScopedPhase& operator=(const ScopedPhase&) = delete;

 private:
  const char* name_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace pelmora
