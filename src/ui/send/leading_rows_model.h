#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace pelmora {

// The first `limit` rows of a list model. The views of a selection show only its first
// files (a strip, a page): built over the whole selection they would make a delegate
// for each of thousands of files, shown or not. It reads through to the source and
// keeps nothing per row, so a long selection costs it no memory.
class LeadingRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
  Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged FINAL)

 public:
  explicit LeadingRowsModel(QObject* parent = nullptr);

  QAbstractItemModel* source() const { return source_; }
  void setSource(QAbstractItemModel* source);
  int limit() const { return limit_; }
  void setLimit(int limit);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void sourceChanged();
  void limitChanged();

 private:
  // As many of the source's rows as the limit lets show.
  int wantedRows() const;
  // Brings the shown count to what the source and the limit allow, at the end.
  void refill();
  void sourceRowsInserted(const QModelIndex& parent, int first, int last);
  void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
  void sourceRowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row);
  void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
  void readAsSource();
  // Rows from `first` on show other source rows than before.
  void shownChangedFrom(int first);

  QPointer<QAbstractItemModel> source_;
  int limit_ = 0;
  int shown_ = 0;
  // While a change the source has made is told, row `r` from `shiftFrom_` on reads the
  // source's row `r + shiftBy_`: the rows are then as they were before it.
  int shiftFrom_ = std::numeric_limits<int>::max();
  int shiftBy_ = 0;
};

}  // namespace pelmora
