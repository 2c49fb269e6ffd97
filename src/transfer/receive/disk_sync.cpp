#include "transfer/receive/disk_sync.h"

#include "core/logging/logger.h"
#include "core/timing/phase_timings.h"

#include <QFile>
#include <QSocketNotifier>

#include <qcoro/qcorosignal.h>

#include <linux/aio_abi.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pelmora {

namespace {

const Logger log("FileSaver");

// Syncs in flight at once; beyond this a sync waits its turn in the kernel's queue.
constexpr unsigned maxInFlight = 64;

}  // namespace

// One sync in flight; its control block stays where the kernel was told it is.
class DiskSyncRequest : public QObject {
  Q_OBJECT

 public:
  iocb control{};
  int result = 0;
  bool done = false;

 signals:
  void completed();
};

// One folder sync that callers wait for together.
class DiskSyncRound : public QObject {
  Q_OBJECT

 public:
  int result = 0;
  bool done = false;

 signals:
  void completed();
};

DiskSync::DiskSync() {
  aio_context_t context = 0;
  if (::syscall(SYS_io_setup, maxInFlight, &context) != 0) {
    log.info(QStringLiteral("Syncing files in place: no asynchronous I/O (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (eventFd_ < 0) {
    ::syscall(SYS_io_destroy, context);
    return;
  }
  context_ = context;
  notifier_ = std::make_unique<QSocketNotifier>(eventFd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { collect(); });
}

DiskSync::~DiskSync() {
  notifier_.reset();
  // Waits for what is in flight, so no control block is freed under the kernel. The
  // waiting uploads are not resumed: their owner is going away with this.
  if (context_ != 0) ::syscall(SYS_io_destroy, aio_context_t(context_));
  if (eventFd_ >= 0) ::close(eventFd_);
}

bool DiskSync::submit(const std::shared_ptr<DiskSyncRequest>& request, int fd, unsigned opcode) {
  const std::uint64_t id = ++lastId_;
  request->control.aio_fildes = std::uint32_t(fd);
  request->control.aio_lio_opcode = std::uint16_t(opcode);
  request->control.aio_flags = IOCB_FLAG_RESFD;
  request->control.aio_resfd = std::uint32_t(eventFd_);
  request->control.aio_data = id;
  iocb* controls[] = {&request->control};
  if (::syscall(SYS_io_submit, aio_context_t(context_), 1, controls) != 1) return false;
  pending_.emplace(id, request);
  return true;
}

QCoro::Task<int> DiskSync::sync(int fd) {
  if (context_ == 0) co_return ::fsync(fd) == 0 ? 0 : errno;
  const auto request = std::make_shared<DiskSyncRequest>();
  if (!submit(request, fd, IOCB_CMD_FSYNC)) {
    // Refused (a file system without AIO sync): in place, as without AIO at all.
    co_return ::fsync(fd) == 0 ? 0 : errno;
  }
  co_return co_await ended(request);
}

std::shared_ptr<DiskSyncRequest> DiskSync::syncInBackground(int fd) {
  if (context_ == 0) return nullptr;
  auto request = std::make_shared<DiskSyncRequest>();
  if (!submit(request, fd, IOCB_CMD_FDSYNC)) return nullptr;
  ++backgroundSyncsStarted_;
  return request;
}

std::optional<int> DiskSync::resultOf(const DiskSyncRequest& request) {
  if (!request.done) return std::nullopt;
  return request.result;
}

QCoro::Task<int> DiskSync::ended(std::shared_ptr<DiskSyncRequest> request) {
  if (!request->done) co_await qCoro(request.get(), &DiskSyncRequest::completed);
  co_return request->result;
}

QCoro::Task<int> DiskSync::syncFolder(const QString& folder) {
  FolderQueue& queue = folders_[folder];
  if (!queue.next) queue.next = std::make_shared<DiskSyncRound>();
  const std::shared_ptr<DiskSyncRound> round = queue.next;
  // Started, the syncs may already have ended and taken the queue with them.
  if (!queue.running) runFolderSyncs(folder);
  if (!round->done) co_await qCoro(round.get(), &DiskSyncRound::completed);
  co_return round->result;
}

QCoro::Task<> DiskSync::runFolderSyncs(QString folder) {
  folders_[folder].running = true;
  while (true) {
    const auto queue = folders_.find(folder);
    const std::shared_ptr<DiskSyncRound> round = std::exchange(queue->second.next, nullptr);
    if (!round) {
      folders_.erase(queue);
      co_return;
    }
    ++folderSyncsRun_;
    std::optional<ScopedPhase> phase(std::in_place, "receive: folder sync run");
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = errno;
    if (fd >= 0) {
      result = co_await sync(fd);
      ::close(fd);
    }
    phase.reset();
    round->result = result;
    round->done = true;
    emit round->completed();
  }
}

void DiskSync::collect() {
  std::uint64_t ready = 0;
  if (::read(eventFd_, &ready, sizeof ready) != sizeof ready) return;
  io_event events[maxInFlight];
  timespec noWait{0, 0};
  while (true) {
    const long count = ::syscall(SYS_io_getevents, aio_context_t(context_), 1, long(maxInFlight), events, &noWait);
    if (count <= 0) return;
    for (long i = 0; i < count; ++i) {
      const auto found = pending_.find(events[i].data);
      if (found == pending_.end()) continue;
      const std::shared_ptr<DiskSyncRequest> request = std::move(found->second);
      pending_.erase(found);
      request->result = events[i].res < 0 ? int(-events[i].res) : 0;
      request->done = true;
      emit request->completed();
    }
  }
}

}  // namespace pelmora

#include "disk_sync.moc"
