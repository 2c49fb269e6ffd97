#include "ui/inbox/inbox_selection.h"

namespace pelmora {

InboxSelection::InboxSelection(QObject* parent) : QObject(parent) {}

void InboxSelection::shownChanged(int count, const QStringList& goneIds) {
  shownCount_ = count;
  if (!goneIds.isEmpty() && !ids_.isEmpty()) {
    const QSet<QString> chosen(ids_.begin(), ids_.end());
    for (const QString& id : goneIds) {
      if (chosen.contains(id)) hidden_.insert(id);
    }
  }
  refreshShownCounts();
}

void InboxSelection::enter(const QString& firstId) {
  change(true, firstId.isEmpty() ? QStringList() : QStringList{firstId});
}

void InboxSelection::exit() {
  if (!active_ && ids_.isEmpty()) return;
  change(false, {});
}

void InboxSelection::toggle(const QString& id) {
  if (ids_.contains(id)) {
    QStringList next = ids_;
    next.removeAll(id);
    if (next.isEmpty()) {
      exit();
    } else {
      change(active_, next);
    }
    return;
  }
  change(active_, ids_ + QStringList{id});
}

void InboxSelection::add(const QString& id) {
  if (ids_.contains(id)) return;
  change(active_, ids_ + QStringList{id});
}

void InboxSelection::selectAll() { change(active_, shownIds_ ? shownIds_() : QStringList()); }

void InboxSelection::invert() {
  QStringList next;
  const QSet<QString> chosen(ids_.begin(), ids_.end());
  for (const QString& id : shownIds_ ? shownIds_() : QStringList()) {
    if (!chosen.contains(id)) next << id;
  }
  change(next.isEmpty() ? false : active_, next);
}

void InboxSelection::change(bool active, QStringList ids) {
  const bool modeChanged = active != active_;
  const bool idsChanged = ids != ids_;
  active_ = active;
  ids_ = std::move(ids);
  const QSet<QString> chosen(ids_.begin(), ids_.end());
  hidden_.intersect(chosen);
  refreshShownCounts();
  if (idsChanged) emit selectedIdsChanged();
  if (modeChanged) {
    emit activeChanged(active_);
    if (active_) emit entered();
  }
}

void InboxSelection::refreshShownCounts() {
  if (!active_) return;
  const int selected = static_cast<int>(ids_.size());
  const int total = shownCount_;
  if (selected == shownSelected_ && total == shownTotal_) return;
  shownSelected_ = selected;
  shownTotal_ = total;
  emit shownCountsChanged();
}

}  // namespace pelmora
