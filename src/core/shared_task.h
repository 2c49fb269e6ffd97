#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pelmora {

// A running operation that any number of coroutines may wait for. A QCoro::Task has
// one awaiter; the pending refresh, heartbeat pass, HELLO or restart loop has many.
// The operation starts at construction; waiters get a copy of its result, or its
// failure rethrown.
template <class T = void>
class SharedTask {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

 public:
  SharedTask() = default;
  explicit SharedTask(QCoro::Task<T> task) : state_(std::make_shared<State>()) { drive(state_, std::move(task)); }

  explicit operator bool() const { return bool(state_); }
  bool isDone() const { return state_ && state_->done; }

  friend bool operator==(const SharedTask& a, const SharedTask& b) { return a.state_ == b.state_; }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return !state || state->done; }
      void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
      T await_resume() {
        if (!state) {
          if constexpr (std::is_void_v<T>) return;
          else throw std::logic_error("waited for an empty SharedTask");
        }
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return *state->value;
      }
    };
    return Awaiter{state_};
  }

 private:
  static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
        state->value.emplace();
      } else {
        state->value.emplace(co_await task);
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
    // A waiter may start new work that waits on this state again; resume a snapshot.
    const auto waiters = std::exchange(state->waiters, {});
    for (auto waiter : waiters) waiter.resume();
  }

  std::shared_ptr<State> state_;
};

}  // namespace pelmora
