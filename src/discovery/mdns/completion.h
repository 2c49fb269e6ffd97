#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace pelmora {

// A one-shot event that any number of coroutines can wait for. Unlike a SharedTask it
// exists before the work it stands for begins, so that work queued from inside a
// running step still lines up behind it. It carries no result and no error.
class Completion {
 public:
  Completion() = default;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  static std::shared_ptr<Completion> done() {
    auto completion = std::make_shared<Completion>();
    completion->complete();
    return completion;
  }

  bool isDone() const { return done_; }

  // Resumes the waiters in the order they came. A waiter may drop the last reference
  // to this object, so nothing here touches a member after the first resume.
  void complete() {
    if (done_) return;
    done_ = true;
    auto waiters = std::exchange(waiters_, {});
    for (auto waiter : waiters) waiter.resume();
  }

  auto operator co_await() {
    struct Awaiter {
      Completion& completion;
      bool await_ready() const noexcept { return completion.done_; }
      void await_suspend(std::coroutine_handle<> waiter) { completion.waiters_.push_back(waiter); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

 private:
  bool done_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
};

// Waits for a completion while holding it, so the waiter never outlives what it waits on.
inline QCoro::Task<> waitFor(std::shared_ptr<Completion> completion) {
  if (completion) co_await *completion;
}

}  // namespace pelmora
