#include "transfer/history/transfer_progress_notifier.h"

#include "transfer/history/display_wake_lock.h"

#include <QTimer>

namespace pelmora {

namespace {

// A session of tens of thousands of files frees as many entries when its progress goes:
// on a later turn, after the frames that show the session's end, so that neither the
// turn that ends the session nor one of those waits for all of it. A timer, not a queued
// call (which a zero delay becomes): queued calls run on in the same pass as the one
// that ended the session.
void releaseOnLaterTurn(TransferProgress progress) {
  QTimer::singleShot(std::chrono::milliseconds(150), [held = std::move(progress.files)] {});
}

}  // namespace

TransferProgressNotifier::TransferProgressNotifier(DisplayWakeLock* wakeLock) : wakeLock_(wakeLock) {}

void TransferProgressNotifier::registerFiles(const QString& sessionId, const std::map<QString, qint64>& fileSizes) {
  if (fileSizes.empty()) return;
  keepAwakeIfIdle();
  const auto found = state().find(sessionId);
  const bool existed = found != state().end();
  const TransferProgress before = existed ? found->second : TransferProgress{};
  TransferProgress after = before.withFileSizes(fileSizes);
  if (existed && after == before) return;
  store(sessionId, std::move(after));
}

void TransferProgressNotifier::registerSession(const QString& sessionId, TransferProgress progress) {
  if (progress.files.empty()) return;
  keepAwakeIfIdle();
  store(sessionId, std::move(progress));
}

void TransferProgressNotifier::setFileProgress(const QString& sessionId, const QString& fileId, double progress) {
  keepAwakeIfIdle();
  const auto found = state().find(sessionId);
  const bool existed = found != state().end();
  const TransferProgress before = existed ? found->second : TransferProgress{};
  TransferProgress after = before.withFileProgress(fileId, progress);
  if (existed && after == before) return;
  store(sessionId, std::move(after));
}

void TransferProgressNotifier::setFileStatus(const QString& sessionId, const QString& fileId, FileStatus status) {
  const auto found = state().find(sessionId);
  const TransferProgress before = found != state().end() ? found->second : TransferProgress{};
  TransferProgress after = before.withFileStatus(fileId, status);
  if (after == before) return;
  store(sessionId, std::move(after));
}

void TransferProgressNotifier::removeSession(const QString& sessionId) {
  const auto found = state().find(sessionId);
  if (found == state().end()) return;
  TransferProgress removed = found->second;
  TransferProgressMap next = state();
  next.erase(sessionId);
  const bool idle = next.empty();
  setState(std::move(next));
  releaseOnLaterTurn(std::move(removed));
  if (idle && wakeLock_) wakeLock_->release();
}

void TransferProgressNotifier::keepAwakeIfIdle() {
  if (state().empty() && wakeLock_) wakeLock_->request();
}

void TransferProgressNotifier::store(const QString& sessionId, TransferProgress record) {
  TransferProgressMap next = state();
  next[sessionId] = std::move(record);
  setState(std::move(next));
}

}  // namespace pelmora
