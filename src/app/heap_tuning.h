#pragma once

#include "core/subscription.h"

#include <QTimer>

#include <chrono>

namespace pelmora {

class SelectedFilesNotifier;
class TransferProgressNotifier;

// Keeps freed heap pages in the process across the reads of an upload instead of handing
// them back and faulting them in again. Called once at start-up, before any server runs.
void keepHeapPagesAcrossReads();

// Hands back to the system the heap pages that no allocation uses any more; the
// thresholds above keep them otherwise.
void releaseFreedHeap();

// Releases the freed heap once the work that used it has ended: when no transfer is
// tracked any more, and when the selection of files to send has changed. A session of
// many files, or a drop of them, leaves tens of MiB freed but held, which the next
// session's peak would sit on.
class FreedHeapRelease {
 public:
  // After a transfer: long enough for what ends with it (replies, coroutine frames) to
  // go first.
  static constexpr std::chrono::milliseconds settleTime{500};

  FreedHeapRelease(TransferProgressNotifier& progress, SelectedFilesNotifier& selection);
  FreedHeapRelease(const FreedHeapRelease&) = delete;
  FreedHeapRelease& operator=(const FreedHeapRelease&) = delete;

 private:
  QTimer settle_;
  Subscription progressListener_;
  Subscription selectionListener_;
};

}  // namespace pelmora
