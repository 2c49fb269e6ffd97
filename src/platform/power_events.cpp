/*
 * Follows logind's sleep and shutdown signals while holding a delay inhibitor, a file descriptor
 * whose closing lets the machine go on. The slots turn each signal into a step, and drain runs the
 * queued steps one at a time; a step may call the handler, drop the inhibitor or take a new one. A
 * coroutine may outlive the object, so those that use members after a co_await hold a shared alive
 * flag and test it first.
 */
#include "platform/power_events.h"

#include "core/logging/logger.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>

#include <qcoro/qcorodbus.h>

namespace pelmora {

namespace {

const Logger log("PowerEvents");

const QString kWhat = QStringLiteral("sleep:shutdown");
const QString kWho = QStringLiteral("Pelmora");
const QString kWhy = QStringLiteral("Telling nearby devices that this one leaves");
const QString kMode = QStringLiteral("delay");

// A task left to run on its own; its frame goes when it ends.
void detach(QCoro::Task<>) {}

}  // namespace

PowerEvents::PowerEvents(PowerEventHandler handler, QDBusConnection bus, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), bus_(std::move(bus)) {}

QCoro::Task<> PowerEvents::start() {
  if (!bus_.isConnected()) {
    log.warning(QStringLiteral("No system bus; sleep and shutdown are not followed"), bus_.lastError().message());
    co_return;
  }
  const QString logind = QString::fromLatin1(service);
  const QString objectPath = QString::fromLatin1(path);
  const QString managerInterface = QString::fromLatin1(interface);
  bus_.connect(logind, objectPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
               SLOT(onPrepareForSleep(bool)));
  bus_.connect(logind, objectPath, managerInterface, QStringLiteral("PrepareForShutdown"), this,
               SLOT(onPrepareForShutdown(bool)));
  co_await takeInhibitor();
}

void PowerEvents::onPrepareForSleep(bool start) { enqueue(start ? Step::sleep : Step::wakeUp); }

void PowerEvents::onPrepareForShutdown(bool start) { enqueue(start ? Step::shutdown : Step::shutdownCancelled); }

void PowerEvents::enqueue(Step step) {
  steps_.push_back(step);
  // A running drain picks up the new step itself; a second one would run two steps side by side.
  if (!draining_) detach(drain());
}

QCoro::Task<> PowerEvents::drain() {
  // Copied into the coroutine's frame, so the flag can still be read when the object is destroyed
  // while a step is suspended.
  const std::shared_ptr<bool> alive = alive_;
  draining_ = true;
  while (!steps_.empty()) {
    const Step step = steps_.front();
    steps_.pop_front();
    co_await run(step);
    // The object is gone here, so not even draining_ may be reset.
    if (!*alive) co_return;
  }
  draining_ = false;
}

QCoro::Task<> PowerEvents::run(Step step) {
  const std::shared_ptr<bool> alive = alive_;
  switch (step) {
    case Step::sleep:
      co_await report(PowerEvent::sleep);
      if (*alive) inhibitor_.reset();  // now the machine may sleep
      co_return;
    case Step::wakeUp:
      // Cleared before asking again, so holdsInhibitor does not report an old descriptor when the
      // new request fails.
      inhibitor_.reset();
      co_await takeInhibitor();
      if (*alive) co_await report(PowerEvent::wakeUp);
      co_return;
    case Step::shutdown:
      co_await report(PowerEvent::terminate);
      if (*alive) inhibitor_.reset();
      co_return;
    case Step::shutdownCancelled:
      // The shutdown step normally released the inhibitor; one that is still held is kept.
      if (!inhibitor_) co_await takeInhibitor();
      co_return;
  }
}

QCoro::Task<> PowerEvents::report(PowerEvent event) {
  if (!handler_) co_return;
  // Stopping a handler's exception here lets run go on to release the inhibitor; otherwise the
  // machine would wait until logind's delay limit.
  try {
    co_await handler_(event);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Handling a power event failed"), QString::fromUtf8(error.what()));
  }
}

QCoro::Task<> PowerEvents::takeInhibitor() {
  const std::shared_ptr<bool> alive = alive_;
  QDBusMessage inhibit = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                        QString::fromLatin1(interface), QStringLiteral("Inhibit"));
  inhibit << kWhat << kWho << kWhy << kMode;
  QDBusPendingCall call = bus_.asyncCall(inhibit);
  const QDBusMessage answer = co_await call;
  const QDBusReply<QDBusUnixFileDescriptor> reply(answer);
  // With the object gone, the descriptor in the reply closes with these locals and delays nothing.
  if (!*alive) co_return;
  if (!reply.isValid() || !reply.value().isValid()) {
    log.warning(QStringLiteral("No sleep inhibitor from logind; the exit announcement may not go out before sleep"),
                reply.error().message());
    co_return;
  }
  // The stored copy keeps the descriptor open after the reply is destroyed, and with it the delay.
  inhibitor_ = reply.value();
}

}  // namespace pelmora
