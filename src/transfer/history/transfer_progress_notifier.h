#pragma once

#include "core/notifier.h"
#include "transfer/history/transfer_progress.h"

namespace pelmora {

class DisplayWakeLock;

using TransferProgressMap = std::map<QString, TransferProgress>;

// Progress of every session running on this device, receive and send alike, keyed by
// session id. While any session is tracked the display is kept awake.
class TransferProgressNotifier : public Notifier<TransferProgressMap> {
 public:
  // `wakeLock` may be null (no platform support); it must outlive the notifier.
  explicit TransferProgressNotifier(DisplayWakeLock* wakeLock = nullptr);

  void registerFiles(const QString& sessionId, const std::map<QString, qint64>& fileSizes);
  // A new session's files, their sizes gathered beforehand (`TransferProgress::addFile`),
  // so that a session of many files is registered without a pass over them.
  void registerSession(const QString& sessionId, TransferProgress progress);
  void setFileProgress(const QString& sessionId, const QString& fileId, double progress);
  void setFileStatus(const QString& sessionId, const QString& fileId, FileStatus status);
  void removeSession(const QString& sessionId);

 private:
  void keepAwakeIfIdle();
  void store(const QString& sessionId, TransferProgress record);

  DisplayWakeLock* wakeLock_;
};

}  // namespace pelmora
