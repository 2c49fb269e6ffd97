#pragma once

#include "core/persistence/keyring.h"

#include <chrono>

namespace pelmora {

// The desktop's keyring through QtKeychain (the Secret Service on Linux), service
// "pelmora". QtKeychain reports a missing Secret Service and a locked collection in
// forms that look like "broken" and "not found"; this class asks the session bus so
// that neither is mistaken for the other.
class QtKeychainKeyring : public Keyring {
 public:
  static constexpr const char* service = "pelmora";
  // Long enough for a user to answer an unlock prompt, short enough to end a stuck start.
  static constexpr std::chrono::milliseconds defaultTimeout{20000};

  explicit QtKeychainKeyring(std::chrono::milliseconds timeout = defaultTimeout) : timeout_(timeout) {}

  QCoro::Task<KeyringResult> read(QString account) override;
  QCoro::Task<KeyringResult> write(QString account, QString secret) override;
  QCoro::Task<KeyringResult> remove(QString account) override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace pelmora
