#pragma once

#include "transfer/send/chunked_file_stream.h"

#include <QFile>
#include <QIODevice>

#include <memory>
#include <optional>

namespace pelmora {

// The body of one upload, read from disk as the HTTP client asks for it: at most one
// piece of the file is in memory at a time, never the whole file. It can be rewound, so
// the client may send the body again on a fresh connection.
class UploadBodyDevice : public QIODevice {
  Q_OBJECT

 public:
  // Bytes asked of the disk per read, at least; a read of a whole piece passes through
  // without being gathered (copied) again.
  static constexpr qint64 diskReadBytes = 256 * 1024;
  // What is asked once the size seen at opening is read: only a file that grew since
  // has more, and a full read's buffer would be allocated for nothing at every end.
  static constexpr qint64 pastEndReadBytes = 4 * 1024;
  // A read asked for of at least this many bytes goes straight from the disk.
  static constexpr qint64 directReadBytes = 64 * 1024;

  UploadBodyDevice(const QString& path, qint64 pieceSize, QObject* parent = nullptr);

  // The whole content of a small file when it has exactly `size` bytes; none when it
  // cannot be read or its size differs (the streamed body then reports why).
  static std::optional<QByteArray> readWhole(const QString& path, qint64 size);

  // Opens the file for reading; false with errorString() when it cannot be opened.
  bool openFile();

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 position) override;
  bool atEnd() const override;
  qint64 bytesAvailable() const override;
  void close() override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  void restartAt(qint64 position);

  QFile file_;
  // Taken once at open: the HTTP client asks for it with every piece it reads.
  qint64 size_ = 0;
  qint64 pieceSize_;
  std::unique_ptr<ChunkedFileStream> stream_;
  QByteArray piece_;
  qint64 pieceOffset_ = 0;
  QByteArray diskBlock_;
};

}  // namespace pelmora
