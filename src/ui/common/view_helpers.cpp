/*
 * Forwards each call from a view to the C++ function that does the work, so C++ callers and views
 * get the same result.
 */
#include "ui/common/view_helpers.h"

#include "ui/common/display_text.h"

namespace pelmora {

PageSpacing ViewHelpers::pageSpacing(qreal width, qreal paddingLeft, qreal paddingRight) {
  return PageSpacing::fromWidth(width, paddingLeft, paddingRight);
}

// The namespace must be spelled out here and below: the bare name would find this member first and
// call itself without end.
QString ViewHelpers::truncateLongText(const QString& text) { return pelmora::truncateLongText(text); }

QString ViewHelpers::displayPeerText(const QString& text) { return pelmora::displayPeerText(text); }

QString ViewHelpers::isolateIpRanges(const QString& text) { return pelmora::isolateIpRanges(text); }

QString ViewHelpers::inLayoutDirection(const QString& text, bool rightToLeft) {
  return pelmora::inLayoutDirection(text, rightToLeft);
}

QString ViewHelpers::unreadBadgeText(int count) { return pelmora::unreadBadgeText(count); }

}  // namespace pelmora
