/*
 * Keeps the first answer and wakes the waiting coroutine: state is set before changed is emitted,
 * so first finds it when it rechecks after waking.
 */
#include "transfer/pairing/pair_response_channel.h"

#include <qcoro/qcorosignal.h>

namespace pelmora {

void PairResponseChannel::add(bool approved) {
  if (closed_ || value_) return;
  value_ = approved;
  emit changed();
}

void PairResponseChannel::close() {
  if (closed_) return;
  closed_ = true;
  emit changed();
}

QCoro::Task<std::optional<bool>> PairResponseChannel::first() {
  while (!value_ && !closed_) co_await qCoro(this, &PairResponseChannel::changed);
  co_return value_;
}

}  // namespace pelmora
