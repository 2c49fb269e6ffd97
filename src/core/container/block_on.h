#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace pelmora {

// Runs a task to its end in a nested event loop and gives its result, rethrowing its
// failure (QCoro::waitFor would lose it and wait for ever). For start-up and tests only.
template <class T>
T blockOn(QCoro::Task<T> task) {
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& error) -> QCoro::Task<> {
      try {
        co_await std::move(inner);
      } catch (...) {
        error = std::current_exception();
      }
    };
    QCoro::waitFor(guarded(std::move(task), failure));
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& error, std::optional<T>& out) -> QCoro::Task<> {
      try {
        out.emplace(co_await std::move(inner));
      } catch (...) {
        error = std::current_exception();
      }
    };
    QCoro::waitFor(guarded(std::move(task), failure, result));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace pelmora
