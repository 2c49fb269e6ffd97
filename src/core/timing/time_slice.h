#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace pelmora {

// Long work on the one event loop in slices: the work asks `spent()` between its items
// and, when the slice has used its time, awaits `giveWay()`, which lets every waiting
// event run before the next slice starts.
class TimeSlice {
 public:
  using Clock = std::chrono::steady_clock;

  // Well below what a peer waiting for a short answer would notice.
  static constexpr std::chrono::milliseconds defaultBudget{20};

  explicit TimeSlice(std::chrono::milliseconds budget = defaultBudget) : budget_(budget), start_(Clock::now()) {}

  bool spent() const { return Clock::now() - start_ >= budget_; }
  QCoro::Task<> giveWay();

 private:
  std::chrono::milliseconds budget_;
  Clock::time_point start_;
};

}  // namespace pelmora
