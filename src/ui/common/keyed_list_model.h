#pragma once

#include <QAbstractListModel>

#include <functional>
#include <vector>

namespace pelmora {

// A list model over rows that carry a key. A new list is applied as the smallest change
// between the common start and end of both lists: rows that only changed their value get
// dataChanged, rows between are removed and inserted, so a file arriving at the front
// is one insertion and a deletion one removal.
template <class Row>
class KeyedListModel : public QAbstractListModel {
 public:
  using KeyOf = std::function<QString(const Row&)>;

  explicit KeyedListModel(KeyOf keyOf, QObject* parent = nullptr)
      : QAbstractListModel(parent), keyOf_(std::move(keyOf)) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  const std::vector<Row>& rows() const { return rows_; }

 protected:
  const Row* rowAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return nullptr;
    return &rows_[static_cast<std::size_t>(index.row())];
  }

  void applyRows(std::vector<Row> next) {
    const std::size_t oldSize = rows_.size();
    const std::size_t newSize = next.size();
    std::size_t head = 0;
    while (head < oldSize && head < newSize && keyOf_(rows_[head]) == keyOf_(next[head])) ++head;
    std::size_t tail = 0;
    while (tail < oldSize - head && tail < newSize - head &&
           keyOf_(rows_[oldSize - 1 - tail]) == keyOf_(next[newSize - 1 - tail])) {
      ++tail;
    }
    const int first = static_cast<int>(head);
    const int removed = static_cast<int>(oldSize - head - tail);
    const int inserted = static_cast<int>(newSize - head - tail);

    std::vector<int> changed;
    for (std::size_t i = 0; i < head; ++i) {
      if (!(rows_[i] == next[i])) changed.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < tail; ++i) {
      if (!(rows_[oldSize - 1 - i] == next[newSize - 1 - i])) changed.push_back(static_cast<int>(newSize - 1 - i));
    }

    if (removed > 0) {
      beginRemoveRows(QModelIndex(), first, first + removed - 1);
      rows_.erase(rows_.begin() + first, rows_.begin() + first + removed);
      endRemoveRows();
    }
    if (inserted > 0) {
      beginInsertRows(QModelIndex(), first, first + inserted - 1);
      rows_.insert(rows_.begin() + first, next.begin() + first, next.begin() + first + inserted);
      endInsertRows();
    }
    for (int row : changed) {
      rows_[static_cast<std::size_t>(row)] = next[static_cast<std::size_t>(row)];
      emit dataChanged(index(row), index(row));
    }
  }

 private:
  KeyOf keyOf_;
  std::vector<Row> rows_;
};

}  // namespace pelmora
