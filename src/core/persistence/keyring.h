#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace pelmora {

// What a keyring said about an entry. `unavailable` covers a keyring that exists but
// did not serve us (locked, refused, broken, no answer in time); `noBackend` means this
// session has no keyring at all.
enum class KeyringStatus { ok, notFound, unavailable, noBackend };

struct KeyringResult {
  KeyringStatus status = KeyringStatus::ok;
  QString secret;  // only for a successful read
  QString error;   // what the keyring reported, for messages
};

// The operating system's per-user secret store.
class Keyring {
 public:
  virtual ~Keyring() = default;
  virtual QCoro::Task<KeyringResult> read(QString account) = 0;
  virtual QCoro::Task<KeyringResult> write(QString account, QString secret) = 0;
  virtual QCoro::Task<KeyringResult> remove(QString account) = 0;
};

}  // namespace pelmora
