#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace pelmora {

class DiskSync;
class DiskSyncRequest;

// Streams one upload body into a new temporary file: small blocks are gathered into
// larger writes, large ones go straight through, progress is reported about every
// 250 ms, and written data is handed to the disk while the body still arrives so that
// the final sync is short. The canceled test runs before and after every write.
class UploadFileWriter {
 public:
  using CanceledTest = std::function<bool()>;
  using ProgressCallback = std::function<void(qint64 bytesWritten)>;

  static constexpr qsizetype gatherBytes = 1024 * 1024;
  // Blocks below this are copied together rather than held one by one, so a body that
  // trickles in as tiny blocks does not pile up as thousands of small buffers.
  static constexpr qsizetype joinedBlockBytes = 16 * 1024;
  static constexpr std::chrono::milliseconds reportInterval{250};
  // Every this many bytes the file is synced in the background: only a sync makes the
  // storage below (a virtual disk's host among them) write what it holds, and left to
  // the end it would all be waited for then. The kernel runs it off the event loop, and
  // with it the allocation of the file's new blocks: started from the event loop
  // (sync_file_range), the write-back allocated them there and the reading waited on the
  // disk whenever a block group's bitmap had to be read first.
  static constexpr qint64 syncWindow = 16 * 1024 * 1024;
  // What lies further back than the lag is waited for, looked at every catch-up window,
  // so dirty pages never pile up behind a fast network. Far behind the syncs, the wait
  // holds the reading up only when the disk truly falls behind.
  static constexpr qint64 catchUpWindow = 8 * 1024 * 1024;
  static constexpr qint64 writebackLag = 128 * 1024 * 1024;

  // Creates the file; it must not exist yet, links are not followed, no execute bits.
  // Its syncs go through `disk`, which must outlive the writer. Throws FileSystemError.
  UploadFileWriter(QString path, DiskSync& disk, CanceledTest canceled, ProgressCallback progress);
  // A file that was not finished is closed and deleted.
  ~UploadFileWriter();

  UploadFileWriter(const UploadFileWriter&) = delete;
  UploadFileWriter& operator=(const UploadFileWriter&) = delete;

  // The body's next block. Throws UploadCanceledError or FileSystemError.
  void append(QByteArray block);
  // Writes what is gathered, syncs (without holding up the event loop) and closes the
  // file; yields the bytes written. Throws FileSystemError.
  QCoro::Task<qint64> finish();
  // Closes and deletes the file; failures are only logged.
  void discard();

  const QString& path() const { return path_; }
  qint64 bytesWritten() const { return total_; }

 private:
  void writeGathered();
  void writeBlocks(const QByteArray* blocks, std::size_t count, qsizetype size);
  void writeAll(const QByteArray* blocks, std::size_t count);
  void waitForDiskToCatchUp();
  void catchUp(qint64 from, qint64 to, unsigned flags);
  void syncInBackground();
  [[noreturn]] void fail(const QString& message, int error) const;

  QString path_;
  DiskSync& disk_;
  CanceledTest canceled_;
  ProgressCallback progress_;
  int fd_ = -1;
  bool finished_ = false;
  qint64 total_ = 0;
  qint64 checkedUpTo_ = 0;
  qint64 settledUpTo_ = 0;
  bool catchUpSupported_ = true;
  // Whether the kernel syncs this file in the background for us.
  bool syncsInBackground_;
  qint64 syncedUpTo_ = 0;
  std::shared_ptr<DiskSyncRequest> backgroundSync_;
  // Gathered blocks are held, not copied: the body arrives in blocks of the socket's
  // read size, and a copy of each would cost as much as its write. Only blocks too
  // small to be worth an entry of their own are copied together.
  std::vector<QByteArray> gathered_;
  qsizetype gatheredBytes_ = 0;
  bool lastIsJoined_ = false;
  QElapsedTimer stopwatch_;
};

}  // namespace pelmora
