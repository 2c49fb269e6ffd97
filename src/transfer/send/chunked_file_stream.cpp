/*
 * Pulls blocks until one piece is complete; buffer_, pending_ and ended_ carry what is left over
 * to the following call of next.
 */
#include "transfer/send/chunked_file_stream.h"

#include <utility>

namespace pelmora {

ChunkedFileStream::ChunkedFileStream(BlockSource source, qint64 minimumPiece)
    : source_(std::move(source)), minimumPiece_(minimumPiece) {}

std::optional<QByteArray> ChunkedFileStream::next() {
  if (pending_) return std::exchange(pending_, std::nullopt);
  while (!ended_) {
    std::optional<QByteArray> block;
    try {
      block = source_();
    } catch (...) {
      // The source is released before its failure goes on; nothing more comes.
      ended_ = true;
      source_ = nullptr;
      buffer_.clear();
      throw;
    }
    if (!block) {
      ended_ = true;
      source_ = nullptr;
      break;
    }
    if (block->isEmpty()) continue;
    if (block->size() >= minimumPiece_) {
      if (buffer_.isEmpty()) return block;
      // The buffered bytes were read first, so they go out now even when short, and the long block
      // waits one call: with a minimum of 10, blocks of 4 and 12 give pieces of 4 and 12.
      pending_ = std::move(*block);
      return std::exchange(buffer_, QByteArray());
    }
    buffer_.append(*block);
    if (buffer_.size() >= minimumPiece_) return std::exchange(buffer_, QByteArray());
  }
  if (!buffer_.isEmpty()) return std::exchange(buffer_, QByteArray());
  return std::nullopt;
}

}  // namespace pelmora
