#include "ui/devices/reorder_drag.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

ReorderDrag::ReorderDrag(QObject* parent) : QObject(parent) {}

void ReorderDrag::setCount(int count) {
  if (count == count_) return;
  count_ = count;
  emit countChanged();
}

void ReorderDrag::begin(int row, qreal rowHeight) {
  if (row < 0 || row >= count_) return;
  from_ = row;
  to_ = row;
  offset_ = 0;
  rowHeight_ = rowHeight;
  emit changed();
}

void ReorderDrag::move(qreal offset) {
  if (!active()) return;
  offset_ = offset;
  // The row lands where its middle is: half a row moved is one step.
  const int steps = rowHeight_ > 0 ? int(std::lround(offset / rowHeight_)) : 0;
  to_ = std::clamp(from_ + steps, 0, std::max(0, count_ - 1));
  emit changed();
}

void ReorderDrag::end(bool drop) {
  if (!active()) return;
  const int from = from_;
  const int to = to_;
  // The rows stand where the list puts them before the owner hears of the drop.
  from_ = -1;
  to_ = -1;
  offset_ = 0;
  emit changed();
  if (drop && from != to) emit dropped(from, to);
}

}  // namespace pelmora
