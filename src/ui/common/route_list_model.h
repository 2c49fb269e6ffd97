#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace pelmora {

// The open routes, bottom first, for the application root to show: each row is one
// page, sheet or dialog made from a file's URL or a component, with its properties. A
// closed route stays, marked closing, until its view has played its exit.
class RouteListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { RouteIdRole = Qt::UserRole + 1, KindRole, SourceUrlRole, SourceComponentRole, PropertiesRole, TransitionRole,
              ClosingRole };

  struct Row {
    int id = 0;
    int kind = 0;
    QUrl url;
    QPointer<QQmlComponent> component;
    QVariantMap properties;
    int transition = 0;
    bool closing = false;
    // The view's model, when the route owns it: it goes after the view's item.
    std::shared_ptr<QObject> viewModel = {};
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void append(Row row);
  void markClosing(int id);
  void setViewModel(int id, std::shared_ptr<QObject> model);
  void remove(int id);
  void clear();
  int indexOfId(int id) const;

 private:
  std::vector<Row> rows_;
};

}  // namespace pelmora
