#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace pelmora {

// Gathers the blocks of a source into pieces of at least a minimum size, keeping the
// bytes in order: a short block waits in a buffer until enough has come together, a
// long block goes on as it is (after whatever the buffer held). Small disk reads thus
// reach the HTTP client as few large writes.
class ChunkedFileStream {
 public:
  // The next block, or none at the end; a failure throws and is passed on.
  using BlockSource = std::function<std::optional<QByteArray>()>;

  ChunkedFileStream(BlockSource source, qint64 minimumPiece);

  // The next piece, or none once the source has ended and everything was handed out.
  std::optional<QByteArray> next();
  // Whether no byte read from the source waits to be handed out.
  bool holdsNothing() const { return buffer_.isEmpty() && !pending_; }

 private:
  BlockSource source_;
  qint64 minimumPiece_;
  QByteArray buffer_;
  std::optional<QByteArray> pending_;
  bool ended_ = false;
};

}  // namespace pelmora
