/*
 * Runs a coroutine that nobody awaits and logs what it throws.
 */
#include "ui/common/detached_task.h"

#include "core/logging/logger.h"

namespace pelmora {

namespace {

// Parameters are taken by value so the coroutine frame owns them; references could dangle after
// runDetached() returns.
QCoro::Task<> runCaught(Logger log, QString what, std::function<QCoro::Task<>()> work) {
  try {
    co_await work();
  } catch (const std::exception& error) {
    log.warning(what, QString::fromUtf8(error.what()));
  } catch (...) {
    log.warning(what);
  }
}

}  // namespace

void runDetached(const Logger& log, QString what, std::function<QCoro::Task<>()> work) {
  if (!work) return;
  runCaught(log, std::move(what), std::move(work));
}

}  // namespace pelmora
