#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The first `limit` rows of a list model. The views of a selection show only its first
// files (a strip, a page): built over the whole selection they would make a delegate
// for each of thousands of files, shown or not.
class LeadingRowsModel : public QSortFilterProxyModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* source READ sourceModel WRITE setSource NOTIFY sourceChanged FINAL)
  Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged FINAL)

 public:
  explicit LeadingRowsModel(QObject* parent = nullptr);

  void setSource(QAbstractItemModel* source);
  int limit() const { return limit_; }
  void setLimit(int limit);

 signals:
  void sourceChanged();
  void limitChanged();

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  int limit_ = 0;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace pelmora
