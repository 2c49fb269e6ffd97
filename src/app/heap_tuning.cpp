#include "app/heap_tuning.h"

#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/send/selected_files_notifier.h"

#include <malloc.h>

namespace pelmora {

// Qt's TLS layer allocates a buffer of up to a socket buffer for every read of an
// upload and frees it again. With glibc's sliding defaults each free trims the heap and
// each allocation faults its pages back in, which costs several times the decryption.
// Fixed thresholds keep those pages; what the process holds stays bounded by what the
// uploads use at once.
void keepHeapPagesAcrossReads() {
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

void releaseFreedHeap() { malloc_trim(0); }

FreedHeapRelease::FreedHeapRelease(TransferProgressNotifier& progress, SelectedFilesNotifier& selection) {
  settle_.setSingleShot(true);
  QObject::connect(&settle_, &QTimer::timeout, [] { releaseFreedHeap(); });
  progressListener_ = progress.listen([this](const TransferProgressMap& previous, const TransferProgressMap& next) {
    if (!previous.empty() && next.empty()) settle_.start(settleTime);
  });
  // Picking or dropping many files leaves more freed than the selection holds, and all
  // of it is freed by the time the selection changes: released on the next turn, before
  // a tap can start a send over it.
  selectionListener_ = selection.listen([this](const SelectedFiles&, const SelectedFiles&) {
    if (!settle_.isActive()) settle_.start(0);
  });
}

}  // namespace pelmora
