#pragma once

#include "core/notifier.h"
#include "transfer/security/stored_security_context.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace pelmora {

class AppContainer;
class PersistenceService;

// The start-up step of the preference store that makes sure a usable identity exists:
// a new one when a value is missing (written key, certificate, fingerprint, in that
// order), a new one when key and certificate do not belong together, a recomputed
// fingerprint when the stored one is not the certificate's. Throws
// KeyringUnavailableError when the keyring cannot say whether a key exists.
QCoro::Task<> ensureSecurityContext(PersistenceService& persistence, QString commonName);

// The identity as start-up left it. Throws std::logic_error when a value is missing.
StoredSecurityContext loadSecurityContext(const PersistenceService& persistence);

// Holds the device's identity; it never changes while the program runs.
class SecurityContextService : public Notifier<StoredSecurityContext> {
 public:
  static std::unique_ptr<SecurityContextService> create(AppContainer& container);
  explicit SecurityContextService(StoredSecurityContext context)
      : Notifier<StoredSecurityContext>(std::move(context)) {}
};

}  // namespace pelmora
