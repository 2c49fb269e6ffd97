#pragma once

#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pelmora {

// Runs asynchronous tasks with at most `maxConcurrent` of them at a time and hands out
// their results in the order they finish. Tasks come from a source that is asked for
// one more only when a worker is free, so a sweep of many addresses never holds them all.
//
// The pool keeps itself alive while workers run; readers hold it through the
// shared pointer that `start` gives.
template <class T>
class BoundedTaskPool : public std::enable_shared_from_this<BoundedTaskPool<T>> {
 public:
  using TaskFn = std::function<QCoro::Task<T>()>;
  // Answers the next task, or none when there is no more.
  using TaskSource = std::function<std::optional<TaskFn>()>;

  static std::shared_ptr<BoundedTaskPool> start(int maxConcurrent, TaskSource source) {
    auto pool = std::shared_ptr<BoundedTaskPool>(new BoundedTaskPool(maxConcurrent, std::move(source)));
    pool->pump();
    return pool;
  }

  static std::shared_ptr<BoundedTaskPool> start(int maxConcurrent, std::vector<TaskFn> tasks) {
    auto queue = std::make_shared<std::deque<TaskFn>>(std::make_move_iterator(tasks.begin()),
                                                      std::make_move_iterator(tasks.end()));
    return start(maxConcurrent, [queue]() -> std::optional<TaskFn> {
      if (queue->empty()) return std::nullopt;
      TaskFn task = std::move(queue->front());
      queue->pop_front();
      return task;
    });
  }

  BoundedTaskPool(const BoundedTaskPool&) = delete;
  BoundedTaskPool& operator=(const BoundedTaskPool&) = delete;

  // The next result as tasks finish; none once the pool has closed its results.
  auto next() {
    struct Awaiter {
      std::shared_ptr<BoundedTaskPool> pool;
      bool await_ready() const noexcept { return !pool->results_.empty() || pool->closed_; }
      void await_suspend(std::coroutine_handle<> reader) { pool->reader_ = reader; }
      std::optional<T> await_resume() {
        pool->reader_ = {};
        if (pool->results_.empty()) return std::nullopt;
        std::optional<T> result(std::in_place, std::move(pool->results_.front()));
        pool->results_.pop_front();
        return result;
      }
    };
    return Awaiter{this->shared_from_this()};
  }

  // A reader that stops early: the queued tasks still run, their results go nowhere.
  void stopListening() {
    listening_ = false;
    results_.clear();
  }

  // Nothing more starts; running tasks finish without delivering.
  void cancel() {
    cancelled_ = true;
    source_ = nullptr;
    pending_.reset();
    if (running_ == 0) closeIfDone();
  }

  bool isClosed() const { return closed_; }
  bool isCancelled() const { return cancelled_; }
  int running() const { return running_; }

 private:
  BoundedTaskPool(int maxConcurrent, TaskSource source)
      : maxConcurrent_(std::max(1, maxConcurrent)), source_(std::move(source)) {
    fetch();
    empty_ = !pending_;
  }

  // Keeps one task fetched ahead, so "is the queue empty" has an answer.
  void fetch() {
    if (!pending_ && source_) {
      pending_ = source_();
      if (!pending_) source_ = nullptr;
    }
  }

  std::optional<TaskFn> take() {
    fetch();
    auto task = std::exchange(pending_, std::nullopt);
    fetch();
    return task;
  }

  bool hasQueued() {
    fetch();
    return pending_.has_value();
  }

  // Runs at creation only: the workers then drain the queue themselves.
  void pump() {
    if (empty_) {
      // A pool without tasks stays open; every caller gives at least one.
      return;
    }
    while (!cancelled_ && hasQueued() && running_ < maxConcurrent_ && !closed_) {
      ++running_;
      runWorker(this->shared_from_this());
    }
  }

  static QCoro::Task<> runWorker(std::shared_ptr<BoundedTaskPool> self) {
    while (!self->cancelled_ && self->hasQueued()) {
      auto task = self->take();
      std::optional<T> result;
      try {
        result.emplace(co_await (*task)());
      } catch (...) {
        // A failing task is dropped; the worker goes on with the next.
        continue;
      }
      if (self->cancelled_ || self->closed_) break;
      self->deliver(std::move(*result));
    }
    self->onWorkerDone();
  }

  void deliver(T result) {
    if (!listening_) return;
    results_.push_back(std::move(result));
    wakeReader();
  }

  // The results close when the last worker ends, also after a cancel: a reader sees
  // the end only once nothing it started is still running.
  void onWorkerDone() {
    if (--running_ == 0) closeIfDone();
  }

  void closeIfDone() {
    if (closed_) return;
    closed_ = true;
    wakeReader();
  }

  void wakeReader() {
    if (auto reader = std::exchange(reader_, {})) reader.resume();
  }

  const int maxConcurrent_;
  TaskSource source_;
  std::optional<TaskFn> pending_;
  std::deque<T> results_;
  std::coroutine_handle<> reader_;
  int running_ = 0;
  bool cancelled_ = false;
  bool closed_ = false;
  bool empty_ = false;
  bool listening_ = true;
};

// What a pool task answers once the part that queued it has gone: a failure, which the
// pool drops.
template <class T>
QCoro::Task<T> endedTask() {
  throw std::runtime_error("discovery has ended");
  co_return T{};
}

}  // namespace pelmora
