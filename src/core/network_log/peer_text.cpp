#include "core/network_log/peer_text.h"

#include "core/logging/log_record.h"

namespace pelmora {

namespace {

constexpr qsizetype maxPeerTextLength = 64;
constexpr qsizetype maxPeerFileNameLength = 255;
constexpr qsizetype maxPeerFileNameListLength = 4096;

// The first `length` characters. A surrogate pair cut in half loses its high half
// rather than leaving it alone.
QString cutAt(const QString& text, qsizetype length) {
  QString cut = text.left(length);
  if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
  return cut;
}

}  // namespace

QString peerText(const QString& text) {
  // Cut first, so that an escape sequence is never split.
  return escapeControlCharacters(cutAt(text, maxPeerTextLength));
}

QString peerFileName(const QString& name) {
  if (name.size() <= maxPeerFileNameLength) return escapeControlCharacters(name);
  return escapeControlCharacters(cutAt(name, maxPeerFileNameLength)) + QStringLiteral("…");
}

QString peerFileNameList(const QStringList& names) {
  const QString separator = QStringLiteral(", ");
  QString list;
  qsizetype listed = 0;
  for (const QString& name : names) {
    const QString shown = peerFileName(name);
    // The first name is always listed: it is short enough by itself.
    if (listed > 0 && list.size() + separator.size() + shown.size() > maxPeerFileNameListLength) break;
    if (listed > 0) list += separator;
    list += shown;
    ++listed;
  }
  if (listed < names.size()) list += QStringLiteral(" … and %1 more").arg(names.size() - listed);
  return list;
}

}  // namespace pelmora
