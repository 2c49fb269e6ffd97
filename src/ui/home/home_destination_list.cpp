#include "ui/home/home_destination_list.h"

#include "ui/common/glyph.h"

#include <algorithm>

namespace pelmora {

namespace {

QString glyphOf(HomeTab tab) {
  switch (tab) {
    case HomeTab::inbox: return Glyph::inbox();
    case HomeTab::send: return Glyph::send();
    case HomeTab::devices: return Glyph::devices();
    case HomeTab::settings: return Glyph::settings();
    case HomeTab::about: return Glyph::about();
  }
  return {};
}

}  // namespace

HomeDestinationList::HomeDestinationList(std::vector<HomeTab> tabs, QObject* parent)
    : QAbstractListModel(parent), tabs_(std::move(tabs)) {}

int HomeDestinationList::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(tabs_.size());
}

QVariant HomeDestinationList::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const HomeTab tab = tabs_[std::size_t(index.row())];
  switch (role) {
    case TabRole: return indexOf(tab);
    case Qt::DisplayRole:
    case LabelRole: return homeTabLabel(tab);
    case GlyphRole: return glyphOf(tab);
    case BadgeRole: return tab == HomeTab::inbox ? unread_ : 0;
    case DividerBeforeRole: return tab == HomeTab::settings;
    default: return {};
  }
}

QHash<int, QByteArray> HomeDestinationList::roleNames() const {
  return {{TabRole, "tab"},
          {LabelRole, "label"},
          {GlyphRole, "glyph"},
          {BadgeRole, "badge"},
          {DividerBeforeRole, "dividerBefore"}};
}

void HomeDestinationList::setUnreadCount(int count) {
  if (count == unread_) return;
  unread_ = count;
  const auto inbox = std::find(tabs_.begin(), tabs_.end(), HomeTab::inbox);
  if (inbox == tabs_.end()) return;
  const QModelIndex row = index(int(inbox - tabs_.begin()));
  emit dataChanged(row, row, {BadgeRole});
}

void HomeDestinationList::retranslate() {
  if (tabs_.empty()) return;
  emit dataChanged(index(0), index(int(tabs_.size()) - 1), {Qt::DisplayRole, LabelRole});
}

}  // namespace pelmora
