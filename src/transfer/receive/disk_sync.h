#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

class QSocketNotifier;

namespace pelmora {

class DiskSyncRequest;
class DiskSyncRound;

// Waits for data to reach the disk without stopping the event loop: the kernel runs
// each sync (Linux AIO) and reports through an eventfd. A sync on the event loop would
// hold up every other upload meanwhile; in flight together, the syncs of parallel
// uploads also share one journal commit. Where the kernel offers no AIO, a sync runs
// in place as before.
class DiskSync : public QObject {
  Q_OBJECT

 public:
  DiskSync();
  ~DiskSync() override;

  // 0 once the file's data and metadata are on the disk, else the errno of the failure.
  // `fd` must stay open until this completes.
  QCoro::Task<int> sync(int fd);
  // Starts a sync of the file's data and returns at once; the kernel holds the file
  // until it ends, so `fd` may be closed meanwhile. Null where the kernel runs no sync
  // for us: the file's final sync then does all of it.
  std::shared_ptr<DiskSyncRequest> syncInBackground(int fd);
  // Waits until a sync started in the background has ended; its result, 0 or the errno.
  static QCoro::Task<int> ended(std::shared_ptr<DiskSyncRequest> request);
  // Its result once it has ended; none while it runs.
  static std::optional<int> resultOf(const DiskSyncRequest& request);
  // Syncs the folder's entries (a rename into it); 0 or the errno of the failure. The
  // syncs of one folder are shared: a caller arriving while one runs waits for the
  // next, which starts when the running one ends and covers every caller meanwhile.
  QCoro::Task<int> syncFolder(const QString& folder);
  // How many folder syncs actually ran.
  std::uint64_t folderSyncsRun() const { return folderSyncsRun_; }
  // Whether the kernel runs syncs for us (else each runs in place, and none in the
  // background).
  bool syncsAsynchronously() const { return context_ != 0; }
  // How many syncs were started in the background.
  std::uint64_t backgroundSyncsStarted() const { return backgroundSyncsStarted_; }

 private:
  struct FolderQueue {
    bool running = false;
    std::shared_ptr<DiskSyncRound> next;
  };

  void collect();
  // Hands the request to the kernel; false when it refused.
  bool submit(const std::shared_ptr<DiskSyncRequest>& request, int fd, unsigned opcode);
  QCoro::Task<> runFolderSyncs(QString folder);

  unsigned long context_ = 0;  // aio_context_t; 0 when the kernel has none for us
  int eventFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::uint64_t lastId_ = 0;
  // Held here until the kernel is done with them, whoever waits for them meanwhile.
  std::unordered_map<std::uint64_t, std::shared_ptr<DiskSyncRequest>> pending_;
  std::map<QString, FolderQueue> folders_;
  std::uint64_t folderSyncsRun_ = 0;
  std::uint64_t backgroundSyncsStarted_ = 0;
};

}  // namespace pelmora
