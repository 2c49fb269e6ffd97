/*
 * Splits a page's width into a capped column and equal shares of the rest on both sides, each
 * added to that side's padding.
 */
#include "ui/common/page_spacing.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

PageSpacing PageSpacing::fromWidth(qreal width, qreal paddingLeft, qreal paddingRight) {
  const qreal available =
      std::isfinite(width) ? std::max<qreal>(0, width - paddingLeft - paddingRight) : kMaxContentWidth;
  PageSpacing spacing;
  spacing.contentWidth = std::min(available, kMaxContentWidth);
  // For a width of 800 with paddings 20 and 40, 740 is available, the column takes 500 and each
  // side 120, so left is 140 and right 160.
  const qreal side = std::max<qreal>(0, (available - spacing.contentWidth) / 2);
  spacing.left = paddingLeft + side;
  spacing.right = paddingRight + side;
  return spacing;
}

// The minimum applies before `extra`: left 10, minSide 16 and extra -4 give 12.
qreal PageSpacing::insetLeft(qreal extra, qreal minSide) const { return std::max(left, minSide) + extra; }

qreal PageSpacing::insetRight(qreal extra, qreal minSide) const { return std::max(right, minSide) + extra; }

}  // namespace pelmora
