#include "transfer/send/upload_body_device.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pelmora {

UploadBodyDevice::UploadBodyDevice(const QString& path, qint64 pieceSize, QObject* parent)
    : QIODevice(parent), file_(path), pieceSize_(pieceSize) {}

std::optional<QByteArray> UploadBodyDevice::readWhole(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
  // One byte more than expected tells a file that grew since it was offered.
  QByteArray content = file.read(size + 1);
  if (content.size() != size) return std::nullopt;
  return content;
}

bool UploadBodyDevice::openFile() {
  if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    setErrorString(file_.errorString());
    return false;
  }
  size_ = file_.size();
  if (!QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  restartAt(0);
  return true;
}

qint64 UploadBodyDevice::size() const { return size_; }

bool UploadBodyDevice::seek(qint64 position) {
  if (position < 0 || position > size_) return false;
  if (!QIODevice::seek(position)) return false;
  restartAt(position);
  return true;
}

bool UploadBodyDevice::atEnd() const { return pos() >= size_; }

qint64 UploadBodyDevice::bytesAvailable() const {
  return std::max<qint64>(0, size_ - pos()) + QIODevice::bytesAvailable();
}

void UploadBodyDevice::close() {
  stream_.reset();
  piece_.clear();
  diskBlock_.clear();
  file_.close();
  QIODevice::close();
}

void UploadBodyDevice::restartAt(qint64 position) {
  file_.seek(position);
  piece_.clear();
  pieceOffset_ = 0;
  stream_ = std::make_unique<ChunkedFileStream>(
      [this]() -> std::optional<QByteArray> {
        const qint64 left = size_ - file_.pos();
        const qint64 want = left > 0 ? std::min(std::max(diskReadBytes, pieceSize_), left) : pastEndReadBytes;
        // Read into the block handed out before: once its piece is released nothing
        // else shares it, so a large file is sent through one buffer, not a fresh
        // megabyte allocation per piece that the heap keeps afterwards.
        diskBlock_.resize(want);
        const qint64 read = file_.read(diskBlock_.data(), want);
        if (read <= 0) {
          diskBlock_.clear();
          if (read < 0 || file_.error() != QFileDevice::NoError)
            throw std::runtime_error(file_.errorString().toStdString());
          return std::nullopt;
        }
        diskBlock_.resize(read);
        return diskBlock_;
      },
      pieceSize_);
}

qint64 UploadBodyDevice::readData(char* data, qint64 maxSize) {
  qint64 copied = 0;
  while (copied < maxSize) {
    if (pieceOffset_ >= piece_.size()) {
      // The piece handed out goes before the next is read: both at once doubled what
      // the send of a large file held, its pieces being megabytes.
      piece_ = QByteArray();
      pieceOffset_ = 0;
      // A large read within the size seen at opening goes from the disk straight into
      // the caller's buffer, not through a piece copied once more. The file's end, and
      // a file that grew, are still found by the stream.
      const qint64 wanted = maxSize - copied;
      if (stream_ && stream_->holdsNothing() && wanted >= directReadBytes && size_ - file_.pos() >= wanted) {
        const qint64 read = file_.read(data + copied, wanted);
        if (read < 0) {
          setErrorString(file_.errorString());
          return copied > 0 ? copied : -1;
        }
        copied += read;
        if (read < wanted) break;
        continue;
      }
      std::optional<QByteArray> next;
      try {
        next = stream_ ? stream_->next() : std::nullopt;
      } catch (const std::exception& error) {
        setErrorString(QString::fromStdString(error.what()));
        return copied > 0 ? copied : -1;
      }
      if (!next) break;
      piece_ = std::move(*next);
    }
    const qint64 chunk = std::min<qint64>(maxSize - copied, piece_.size() - pieceOffset_);
    std::memcpy(data + copied, piece_.constData() + pieceOffset_, size_t(chunk));
    pieceOffset_ += chunk;
    copied += chunk;
  }
  return copied;
}

}  // namespace pelmora
