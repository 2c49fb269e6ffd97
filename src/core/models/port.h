#pragma once

#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace pelmora {

// A TCP or UDP port a peer or the user may name; 0 is "any" to the system, never ours.
inline bool isValidPort(qint64 port) { return port >= 1 && port <= 65535; }

// A port as the user types it: ASCII decimal digits only, 1 to 65535. The caller trims
// the field; a sign, a blank or a letter inside is refused, as toInt alone would not.
inline std::optional<int> portFromText(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || !isValidPort(value)) return std::nullopt;
  return value;
}

}  // namespace pelmora
