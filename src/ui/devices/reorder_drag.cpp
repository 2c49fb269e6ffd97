#include "ui/devices/reorder_drag.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelmora {

ReorderDrag::ReorderDrag(QObject* parent) : QObject(parent) {}

void ReorderDrag::setCount(int count) {
  if (count == count_) return;
  count_ = count;
  emit countChanged();
  // The rows around the lifted one are not the ones the finger saw any more.
  end(false);
}

void ReorderDrag::begin(int row, qreal rowHeight, const QString& key) {
  if (row < 0 || row >= count_) return;
  from_ = row;
  key_ = key;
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
  const QString key = std::exchange(key_, QString());
  // The rows stand where the list puts them before the owner hears of the drop.
  from_ = -1;
  to_ = -1;
  offset_ = 0;
  emit changed();
  if (drop && from != to) emit dropped(key, to);
}

}  // namespace pelmora
