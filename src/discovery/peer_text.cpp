#include "discovery/peer_text.h"

#include "core/logging/log_record.h"

namespace pelmora {

namespace {
constexpr qsizetype maxPeerTextLength = 64;
}

QString peerText(const QString& text) {
  // Cut first, so that an escape sequence is never split; a surrogate pair cut in
  // half loses its high half rather than leaving it alone.
  QString cut = text.left(maxPeerTextLength);
  if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
  return escapeControlCharacters(cut);
}

}  // namespace pelmora
