#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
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
  // Syncs the folder's entries (a rename into it); 0 or the errno of the failure. The
  // syncs of one folder are shared: a caller arriving while one runs waits for the
  // next, which starts when the running one ends and covers every caller meanwhile.
  QCoro::Task<int> syncFolder(const QString& folder);
  // How many folder syncs actually ran.
  std::uint64_t folderSyncsRun() const { return folderSyncsRun_; }

 private:
  struct FolderQueue {
    bool running = false;
    std::shared_ptr<DiskSyncRound> next;
  };

  void collect();
  QCoro::Task<> runFolderSyncs(QString folder);

  unsigned long context_ = 0;  // aio_context_t; 0 when the kernel has none for us
  int eventFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::uint64_t lastId_ = 0;
  std::unordered_map<std::uint64_t, DiskSyncRequest*> pending_;
  std::map<QString, FolderQueue> folders_;
  std::uint64_t folderSyncsRun_ = 0;
};

}  // namespace pelmora
