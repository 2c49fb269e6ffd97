#pragma once

#include <QString>

namespace pelmora {

// A text longer than 32 UTF-16 units becomes its first 29 units and "..."; when that
// cut would split a surrogate pair, the pair goes and 28 units stay.
QString truncateLongText(const QString& text);

// Peer text (names, messages) as shown: the peer's own embedding and isolate controls
// removed, so it cannot reorder what stands around it, and the rest isolated in its own
// direction (FSI ... PDI); at most a handful of combining marks on a letter, and every
// line break a space, so the text stays on the line it is given. The stored text keeps
// what the peer sent.
QString displayPeerText(const QString& text);

// Every IP address or range in a text ("192.168.0.1-99") isolated left to right
// (LRI ... PDI): in a right-to-left text the bidi rules would otherwise split the range
// at its dash and mirror the brackets around it.
QString isolateIpRanges(const QString& text);

// A catalogue text laid out in the window's direction: a text takes its direction from
// its first letter, so an Arabic "IP[:port] (e.g. ...)" would run left to right and put
// its brackets the wrong way round. Only a text whose first letter disagrees gets a
// leading mark (RLM or LRM); the others stay as they are.
QString inLayoutDirection(const QString& text, bool rightToLeft);

// The unread badge: no text for none, the count, or "99+" from 100 on.
QString unreadBadgeText(int count);

}  // namespace pelmora
