#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace pelmora {

class PersistenceService;

// Deletes what the application keeps between runs: the received files, the private key
// (keyring entry and key file) and every entry of the preference store. The running
// program keeps what it holds in memory; the next start begins from the emptied store.
// Only a failed store write escapes (PreferenceStoreError); the inbox and the key are
// tried and logged.
QCoro::Task<> clearStoredData(PersistenceService& persistence);

// Removes the inbox folder with its files, only when it is the support folder's own
// "Inbox"; a link in its place is removed as a link, never followed. False when
// something could not be deleted; a missing inbox is nothing to do.
bool deleteInboxFolder(const QString& supportFolder, const QString& inbox);

}  // namespace pelmora
