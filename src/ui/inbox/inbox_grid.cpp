#include "ui/inbox/inbox_grid.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

// A column per 220 px of content, counting a column from 109 px on.
constexpr qreal columnWidth = 220;
constexpr qreal columnRounding = 111;

}  // namespace

InboxGridLayout InboxGridLayout::forWidth(qreal availableWidth, qreal padding) {
  const qreal content = std::isfinite(availableWidth) ? std::max<qreal>(0, availableWidth - 2 * padding) : 0;
  const int columns = std::max(minColumns, static_cast<int>(std::floor((content + columnRounding) / columnWidth)));
  return InboxGridLayout{columns, content / columns};
}

}  // namespace pelmora
