#pragma once

#include "core/models/device.h"
#include "core/models/user_text.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace pelmora {

// Whether a peer that refused the connection still answers a probe (discovery's check,
// which also drops a device that is gone).
using DeviceVerifier = std::function<QCoro::Task<bool>(Device)>;

// Without discovery to ask, such a peer counts as offline.
inline QCoro::Task<bool> countsAsOffline(Device) { co_return false; }

// What the user is told when a peer refused the connection: the failure itself while
// the peer still answers, otherwise that it is offline.
inline QCoro::Task<UserText> connectionFailureText(DeviceVerifier verify, Device device, QString failureText,
                                                   QString name) {
  const bool answers = co_await verify(std::move(device));
  co_return answers ? UserText::plainText(failureText) : UserText::fromKey("deviceOffline", {{"name", name}});
}

}  // namespace pelmora
