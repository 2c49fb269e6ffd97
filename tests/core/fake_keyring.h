#pragma once

#include "core/persistence/keyring.h"

#include <QMap>

namespace pelmora {

// The outside world's keyring, under the test's control: entries in memory, and a
// status that makes every call fail the way a locked or missing keyring does.
class FakeKeyring : public Keyring {
 public:
  KeyringStatus failure = KeyringStatus::ok;  // ok: serve from `entries`
  QMap<QString, QString> entries;
  int calls = 0;

  QCoro::Task<KeyringResult> read(QString account) override {
    ++calls;
    if (failure != KeyringStatus::ok) co_return KeyringResult{failure, {}, QStringLiteral("fake keyring failure")};
    if (!entries.contains(account)) co_return KeyringResult{KeyringStatus::notFound, {}, {}};
    co_return KeyringResult{KeyringStatus::ok, entries.value(account), {}};
  }

  QCoro::Task<KeyringResult> write(QString account, QString secret) override {
    ++calls;
    if (failure != KeyringStatus::ok) co_return KeyringResult{failure, {}, QStringLiteral("fake keyring failure")};
    entries.insert(account, secret);
    co_return KeyringResult{};
  }

  QCoro::Task<KeyringResult> remove(QString account) override {
    ++calls;
    if (failure != KeyringStatus::ok) co_return KeyringResult{failure, {}, QStringLiteral("fake keyring failure")};
    entries.remove(account);
    co_return KeyringResult{};
  }
};

}  // namespace pelmora
