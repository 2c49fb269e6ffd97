/*
 * Writes an upload to disk in order while keeping the amount of unwritten data bounded. Blocks
 * pass from append through the gathering list to writeBlocks, which tests for cancellation, counts
 * bytes, reports progress and starts the disk work. Three marks trail total_: syncedUpTo_ for
 * background syncs, checkedUpTo_ for catch-up checks and settledUpTo_ for data already waited for.
 * Until finish succeeds the file counts as unfinished, and the destructor deletes it.
 */
#include "transfer/receive/upload_file_writer.h"

#include "core/logging/logger.h"
#include "core/timing/phase_timings.h"
#include "transfer/receive/disk_sync.h"
#include "transfer/receive/file_system_error.h"
#include "transfer/receive/transfer_error.h"

#include <QFile>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <cstring>

namespace pelmora {

namespace {

const Logger log("FileSaver");

constexpr mode_t uploadFileMode = 0644;

}  // namespace

UploadFileWriter::UploadFileWriter(QString path, DiskSync& disk, CanceledTest canceled, ProgressCallback progress)
    : path_(std::move(path)),
      disk_(disk),
      canceled_(std::move(canceled)),
      progress_(std::move(progress)),
      syncsInBackground_(disk.syncsAsynchronously()) {
  // A fresh name each time: O_EXCL refuses anything already there, links included.
  fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               uploadFileMode);
  // Throwing here means the destructor does not run, so a file that already stood at this path is
  // left alone.
  if (fd_ < 0) fail(QStringLiteral("Cannot open file"), errno);
  stopwatch_.start();
}

UploadFileWriter::~UploadFileWriter() {
  if (!finished_) discard();
}

void UploadFileWriter::append(QByteArray block) {
  const ScopedPhase phase("receive: write");
  if (block.isEmpty()) return;
  // A large block skips the gathering, but what was gathered before it must be written first to
  // keep the body in order.
  if (block.size() >= gatherBytes) {
    writeGathered();
    writeBlocks(&block, 1, block.size());
    return;
  }
  // Keeps one gathered write within gatherBytes: with 1,000,000 bytes held, a block of 60,000
  // would pass 1,048,576, so the held ones go out first.
  if (gatheredBytes_ + block.size() > gatherBytes) writeGathered();
  gatheredBytes_ += block.size();
  if (block.size() >= joinedBlockBytes) {
    gathered_.push_back(std::move(block));
    lastIsJoined_ = false;
  } else if (lastIsJoined_ && gathered_.back().size() + block.size() <= joinedBlockBytes) {
    gathered_.back().append(block);
  } else {
    // Opens a new shared buffer, reserved in full so later appends need not reallocate. With
    // blocks of 6,000 bytes two share a buffer; the third would make 18,000, above 16,384, and
    // starts another.
    QByteArray joined;
    joined.reserve(joinedBlockBytes);
    joined.append(block);
    gathered_.push_back(std::move(joined));
    lastIsJoined_ = true;
  }
  // The time test lets a slow body reach the disk, and its progress the user, long before a full
  // gathering is there.
  if (gatheredBytes_ >= gatherBytes || stopwatch_.elapsed() >= reportInterval.count()) writeGathered();
}

QCoro::Task<qint64> UploadFileWriter::finish() {
  {
    const ScopedPhase phase("receive: write");
    writeGathered();
  }
  // Held in an optional so that the phase can end right after the sync, before the file is closed.
  std::optional<ScopedPhase> syncing(std::in_place, "receive: sync file (overlaps)");
  // A failure of the sync under way is told to it alone, not to the next one on the
  // same file: it is heard out first.
  if (backgroundSync_) {
    const int earlierError = co_await DiskSync::ended(std::exchange(backgroundSync_, nullptr));
    if (earlierError != 0) fail(QStringLiteral("Cannot sync file"), earlierError);
  }
  const int syncError = co_await disk_.sync(fd_);
  syncing.reset();
  if (syncError != 0) fail(QStringLiteral("Cannot sync file"), syncError);
  // The descriptor is given up before closing, so that a failed close does not lead discard to
  // close it a second time.
  const int fd = std::exchange(fd_, -1);
  // Some file systems report a failed write only when the file is closed.
  if (::close(fd) != 0) fail(QStringLiteral("Cannot close file"), errno);
  finished_ = true;
  if (progress_) progress_(total_);
  co_return total_;
}

// Also works after a failed finish, when the descriptor may already be gone. A file that no longer
// exists counts as deleted.
void UploadFileWriter::discard() {
  finished_ = true;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT) {
    log.warning(QStringLiteral("Could not delete file"),
                FileSystemError::fromErrno(QStringLiteral("Cannot delete file"), path_, errno).text());
  }
}

void UploadFileWriter::writeGathered() {
  if (gatheredBytes_ == 0) return;
  const qsizetype size = std::exchange(gatheredBytes_, 0);
  // The list is about to be emptied, so the next small block must not look for a last buffer to
  // join.
  lastIsJoined_ = false;
  writeBlocks(gathered_.data(), gathered_.size(), size);
  gathered_.clear();
}

// The size must be the sum of the blocks, as total_ and the marks measured against it build on it.
void UploadFileWriter::writeBlocks(const QByteArray* blocks, std::size_t count, qsizetype size) {
  if (canceled_ && canceled_()) throw UploadCanceledError();
  writeAll(blocks, count);
  total_ += size;
  if (canceled_ && canceled_()) throw UploadCanceledError();
  if (stopwatch_.elapsed() >= reportInterval.count()) {
    stopwatch_.restart();
    if (progress_) progress_(total_);
  }
  if (total_ - checkedUpTo_ >= catchUpWindow) waitForDiskToCatchUp();
  if (syncsInBackground_ && total_ - syncedUpTo_ >= syncWindow) syncInBackground();
}

void UploadFileWriter::syncInBackground() {
  if (backgroundSync_) {
    // One at a time: the next starts once this one has ended.
    const std::optional<int> result = DiskSync::resultOf(*backgroundSync_);
    // Still running: syncedUpTo_ stays put, so the next write asks again instead of waiting for
    // another full window.
    if (!result) return;
    backgroundSync_.reset();
    if (*result != 0) fail(QStringLiteral("Cannot sync file"), *result);
  }
  backgroundSync_ = disk_.syncInBackground(fd_);
  // Refused (a file system without AIO sync): the next would be refused too.
  if (!backgroundSync_) syncsInBackground_ = false;
  // Marks what has been handed over, not what is known to be on disk. After a refusal it no longer
  // matters, as the flag stops further calls.
  syncedUpTo_ = total_;
}

void UploadFileWriter::writeAll(const QByteArray* blocks, std::size_t count) {
  // One system call for all the blocks; a short write goes on where it stopped.
  std::vector<iovec> pending(count);
  for (std::size_t i = 0; i < count; ++i) {
    // iovec has no const form; writev only reads from the buffers.
    pending[i] = iovec{const_cast<char*>(blocks[i].constData()), std::size_t(blocks[i].size())};
  }
  std::size_t first = 0;
  while (first < count) {
    // The system takes at most IOV_MAX entries per call, so longer lists go out in several.
    const int batch = int(std::min<std::size_t>(count - first, IOV_MAX));
    const ssize_t written = ::writev(fd_, pending.data() + first, batch);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(QStringLiteral("Cannot write to file"), errno);
    }
    // Without this, a call that writes nothing would repeat forever.
    if (written == 0) fail(QStringLiteral("Cannot write to file"), EIO);
    // Drops the entries written in full, then trims the one cut short. With two blocks of 4,096
    // and 5,000 bytes written, the first goes and the second starts 904 bytes in, with 3,192 left.
    std::size_t left = std::size_t(written);
    while (first < count && left >= pending[first].iov_len) left -= pending[first++].iov_len;
    if (first < count) {
      pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + left;
      pending[first].iov_len -= left;
    }
  }
}

void UploadFileWriter::waitForDiskToCatchUp() {
  const qint64 checkedFrom = std::exchange(checkedUpTo_, total_);
  if (!catchUpSupported_) return;
  // Without background syncs nothing else starts the write-back of the new window.
  if (!syncsInBackground_) catchUp(checkedFrom, total_, SYNC_FILE_RANGE_WRITE);
  // Nothing is waited for until more than 128 MiB are written. If checks fall at exact multiples
  // of 8 MiB, the one at 136 MiB waits for the first 8 MiB and the one at 144 MiB for the next 8.
  const qint64 settleTo = total_ - writebackLag;
  if (settleTo <= settledUpTo_) return;
  const ScopedPhase phase("receive: write, of which waiting for the disk to catch up");
  catchUp(settledUpTo_, settleTo, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  settledUpTo_ = settleTo;
}

void UploadFileWriter::catchUp(qint64 from, qint64 to, unsigned flags) {
  if (!catchUpSupported_ || ::sync_file_range(fd_, from, to - from, flags) == 0) return;
  // Saved at once, before another call can change errno.
  const int error = errno;
  // A file system without it: the syncs do it all.
  if (error == EINVAL || error == ESPIPE || error == ENOSYS) {
    catchUpSupported_ = false;
    return;
  }
  fail(QStringLiteral("Cannot write to file"), error);
}

void UploadFileWriter::fail(const QString& message, int error) const {
  throw FileSystemError::fromErrno(message, path_, error);
}

}  // namespace pelmora
