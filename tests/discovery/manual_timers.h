#pragma once

#include "discovery/discovery_timers.h"
#include "discovery/wall_clock.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace pelmora::test {

// Discovery's timers on a clock the test moves: `advance` moves it and the test's wall
// clock together and fires every timer that falls due on the way, in time order, as the
// event loop would. Like the event loop's timers, they ignore jumps of the wall clock.
class ManualTimers {
 public:
  explicit ManualTimers(WallTime& now) : now_(now) {}

  DiscoveryTimers factory() {
    return [this](std::chrono::milliseconds delay, bool repeating, std::function<void()> fire) {
      auto entry = std::make_shared<Entry>(Entry{elapsed_ + delay, delay, repeating, std::move(fire), true});
      entries_.push_back(entry);
      return std::unique_ptr<DiscoveryTimer>(std::make_unique<Handle>(entry));
    };
  }

  void advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds until = elapsed_ + step;
    while (true) {
      std::shared_ptr<Entry> next;
      for (const auto& entry : entries_) {
        if (entry->live && entry->due <= until && (!next || entry->due < next->due)) next = entry;
      }
      if (!next) break;
      now_ += next->due - elapsed_;
      elapsed_ = next->due;
      if (next->repeating) {
        next->due += next->period;
      } else {
        next->live = false;
      }
      const auto fire = next->fire;  // the callback may drop its own timer
      fire();
      QCoreApplication::processEvents();
    }
    now_ += until - elapsed_;
    elapsed_ = until;
  }

 private:
  struct Entry {
    std::chrono::milliseconds due;
    std::chrono::milliseconds period;
    bool repeating;
    std::function<void()> fire;
    bool live;
  };
  class Handle : public DiscoveryTimer {
   public:
    explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Handle() override { entry_->live = false; }

   private:
    std::shared_ptr<Entry> entry_;
  };

  WallTime& now_;
  std::chrono::milliseconds elapsed_{0};
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace pelmora::test
