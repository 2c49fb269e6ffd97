#pragma once

#include "ui/home/home_tab.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pelmora {

// Tabs as navigation destinations, for the rail, the drawer and the bottom bar: each
// tab's name in the current language, its glyph, its badge (the inbox's unread count)
// and whether a divider stands before it (settings opens the second group).
class HomeDestinationList : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The home page's model lists its destinations")

 public:
  enum Role { TabRole = Qt::UserRole + 1, LabelRole, GlyphRole, BadgeRole, DividerBeforeRole };

  explicit HomeDestinationList(std::vector<HomeTab> tabs, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The inbox's badge.
  void setUnreadCount(int count);
  // After a change of language.
  void retranslate();

 private:
  std::vector<HomeTab> tabs_;
  int unread_ = 0;
};

}  // namespace pelmora
