#pragma once

#include <memory>

namespace pelmora {

// Lets a suspended coroutine or a queued callback learn that the object which started it
// is gone, without keeping it alive. The owner holds the guard as a member; work takes a
// `Watch` by value and checks it after every suspension.
class LifetimeGuard {
 public:
  class Watch {
   public:
    bool alive() const { return *alive_; }
    explicit operator bool() const { return alive(); }

   private:
    friend class LifetimeGuard;
    explicit Watch(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<const bool> alive_;
  };

  LifetimeGuard() = default;
  ~LifetimeGuard() { *alive_ = false; }
  LifetimeGuard(const LifetimeGuard&) = delete;
  LifetimeGuard& operator=(const LifetimeGuard&) = delete;

  Watch watch() const { return Watch(alive_); }
  // For an owner whose own teardown resumes work: from here on that work sees it gone.
  void end() { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelmora
