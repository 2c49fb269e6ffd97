/*
 * Races a task against a time limit: a detached coroutine awaits the task and records its outcome
 * in a shared object, which the caller waits on.
 */
#include "app/bounded_task.h"

#include <QObject>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <memory>

namespace pelmora {

namespace {

// Shared by the waiter and the task, so whichever ends last frees it.
class Completion : public QObject {
  Q_OBJECT
 public:
  bool finished = false;
  std::exception_ptr failure;
 signals:
  void done();
};

QCoro::Task<> runInto(QCoro::Task<> task, std::shared_ptr<Completion> completion) {
  try {
    co_await std::move(task);
  } catch (...) {
    completion->failure = std::current_exception();
  }
  // Set before the signal, as the waiter may resume inside the emit and read both fields.
  completion->finished = true;
  emit completion->done();
}

void detach(QCoro::Task<>) {}

}  // namespace

QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds limit) {
  auto completion = std::make_shared<Completion>();
  detach(runInto(std::move(task), completion));
  // A task that ended without suspending has already emitted done(), and waiting for it now would
  // use up the whole limit.
  if (!completion->finished) co_await qCoro(completion.get(), &Completion::done, limit);
  if (completion->failure) std::rethrow_exception(completion->failure);
  co_return completion->finished;
}

}  // namespace pelmora

#include "bounded_task.moc"
