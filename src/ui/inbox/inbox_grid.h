#pragma once

#include <QtGlobal>

namespace pelmora {

// Square cells of the inbox grid: at least two columns, one more for each 220 px.
struct InboxGridLayout {
  static constexpr qreal sidePadding = 10;
  static constexpr int minColumns = 2;

  int columns = minColumns;
  qreal cellSize = 0;

  // `availableWidth` is the tab's width including the grid's side padding.
  static InboxGridLayout forWidth(qreal availableWidth, qreal padding = sidePadding);

  friend bool operator==(const InboxGridLayout&, const InboxGridLayout&) = default;
};

}  // namespace pelmora
