/*
 * Makes sure at start-up that a private key, a certificate and a fingerprint are stored and agree,
 * then hands them out as one value. ensureSecurityContext has to finish before create is called,
 * because loadSecurityContext only reads what is stored and throws when one of the three is
 * absent.
 */
#include "transfer/security/security_context_service.h"

#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
#include "transfer/security/security_context.h"

#include <stdexcept>

namespace pelmora {
namespace {

const Logger log("Init");

// The fingerprint is written last and ensureSecurityContext looks for it first. A first start that
// stops between these steps leaves no fingerprint, so the next start makes a whole new identity
// rather than using half of one.
QCoro::Task<> storeNewIdentity(PersistenceService& persistence, const QString& commonName) {
  const StoredSecurityContext context = generateSecurityContext(commonName);
  co_await persistence.writePrivateKey(context.privateKey);
  persistence.setCertificate(context.certificate);
  persistence.setFingerprint(context.certificateHash);
  log.info(QStringLiteral("Created the TLS identity %1").arg(context.certificateHash));
}

}  // namespace

QCoro::Task<> ensureSecurityContext(PersistenceService& persistence, QString commonName) {
  const std::optional<QString> fingerprint = persistence.getFingerprint();
  std::optional<QString> key;
  // Without a fingerprint the identity is replaced anyway, so the key is not even read.
  if (fingerprint) key = co_await persistence.readPrivateKey();
  const std::optional<QString> certificate = persistence.getCertificate();
  if (!fingerprint || !key || !certificate) {
    co_await storeNewIdentity(persistence, commonName);
    co_return;
  }
  const StoredSecurityContext stored{*key, *certificate, *fingerprint};
  if (!keyMatchesCertificate(stored)) {
    log.warning(QStringLiteral("The stored TLS key does not belong to the stored certificate; creating a new "
                               "identity. Paired devices must pair again."));
    co_await storeNewIdentity(persistence, commonName);
    co_return;
  }
  // Key and certificate are known to match from here on, so a wrong fingerprint is corrected alone
  // and the pair stays.
  const QString actual = certificateFingerprint(*certificate);
  if (actual != *fingerprint) {
    log.warning(QStringLiteral("The stored fingerprint %1 is not the certificate's; storing %2")
                    .arg(*fingerprint, actual));
    persistence.setFingerprint(actual);
  }
}

StoredSecurityContext loadSecurityContext(const PersistenceService& persistence) {
  const std::optional<QString> key = persistence.privateKey();
  const std::optional<QString> certificate = persistence.getCertificate();
  const std::optional<QString> fingerprint = persistence.getFingerprint();
  if (!key || !certificate || !fingerprint) {
    throw std::logic_error("The TLS identity was read before start-up made it");
  }
  return StoredSecurityContext{*key, *certificate, *fingerprint};
}

std::unique_ptr<SecurityContextService> SecurityContextService::create(AppContainer& container) {
  return std::make_unique<SecurityContextService>(loadSecurityContext(container.persistence()));
}

}  // namespace pelmora
