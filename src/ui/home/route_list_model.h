#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
#include <QVariantMap>

#include <vector>

namespace pelmora {

// The open routes, bottom first, for the application root to show: each row is one
// page, sheet or dialog made from a file's URL or a component, with its properties.
class RouteListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { RouteIdRole = Qt::UserRole + 1, KindRole, SourceUrlRole, SourceComponentRole, PropertiesRole, TransitionRole };

  struct Row {
    int id = 0;
    int kind = 0;
    QUrl url;
    QPointer<QQmlComponent> component;
    QVariantMap properties;
    int transition = 0;
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void append(Row row);
  // Removes the row and every row above it.
  void truncateAt(int id);
  // Removes that row alone; the rows above it stay.
  void remove(int id);
  int indexOfId(int id) const;

 private:
  std::vector<Row> rows_;
};

}  // namespace pelmora
