#include "ui/about/network_log_model.h"

#include "core/logging/log_record.h"
#include "core/network_log/network_log_service.h"
#include "l10n/locale_settings.h"
#include "ui/about/network_log_text.h"
#include "ui/home/ui_host.h"

#include <algorithm>

namespace pelmora {

NetworkLogModel::NetworkLogModel(NetworkLogModelDependencies dependencies, QObject* parent)
    : QAbstractListModel(parent), dependencies_(std::move(dependencies)), entries_(dependencies_.log.state()) {
  listener_ = dependencies_.log.listen(
      [this](const std::vector<LogEntry>&, const std::vector<LogEntry>& next) { follow(next); });
}

NetworkLogModel::~NetworkLogModel() { dependencies_.log.unlisten(listener_); }

int NetworkLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant NetworkLogModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const LogEntry& entry = entries_[std::size_t(index.row())];
  switch (role) {
    case TimeRole: return formatLogTime(entry.timestamp);
    case TextRole: return escapeControlCharacters(entry.log);
    default: return {};
  }
}

QHash<int, QByteArray> NetworkLogModel::roleNames() const { return {{TimeRole, "time"}, {TextRole, "text"}}; }

// The log only appends and drops its oldest entries; anything else is shown anew.
void NetworkLogModel::follow(const std::vector<LogEntry>& next) {
  const bool wasEmpty = entries_.empty();
  std::size_t dropped = 0;
  while (dropped < entries_.size() &&
         !(entries_.size() - dropped <= next.size() &&
           std::equal(entries_.begin() + std::ptrdiff_t(dropped), entries_.end(), next.begin()))) {
    ++dropped;
  }
  const std::size_t kept = entries_.size() - dropped;
  if (dropped == entries_.size() && !entries_.empty() && !next.empty()) {
    beginResetModel();
    entries_ = next;
    endResetModel();
  } else {
    if (dropped > 0) {
      beginRemoveRows({}, 0, int(dropped) - 1);
      entries_.erase(entries_.begin(), entries_.begin() + std::ptrdiff_t(dropped));
      endRemoveRows();
    }
    if (next.size() > kept) {
      beginInsertRows({}, int(kept), int(next.size()) - 1);
      entries_.insert(entries_.end(), next.begin() + std::ptrdiff_t(kept), next.end());
      endInsertRows();
    }
  }
  if (wasEmpty != entries_.empty()) emit emptyChanged();
}

void NetworkLogModel::copyLog() {
  if (dependencies_.setClipboardText) dependencies_.setClipboardText(formatLogText(entries_));
  if (dependencies_.host.isMounted()) dependencies_.host.showNoticeSnackBar(currentTranslations().copiedToClipboard());
}

void NetworkLogModel::clearLog() { dependencies_.log.clear(); }

}  // namespace pelmora
