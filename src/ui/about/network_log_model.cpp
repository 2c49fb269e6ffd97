/*
 * Mirrors the network log as list rows. The constructor copies the log's current state and then
 * listens; each state reported later goes to follow, which compares it with the rows shown,
 * signals the difference and replaces the copy. clearLog only asks the service and touches no rows
 * itself.
 */
#include "ui/about/network_log_model.h"

#include "core/logging/log_record.h"
#include "core/network_log/network_log_service.h"
#include "l10n/locale_settings.h"
#include "ui/about/network_log_text.h"
#include "ui/common/ui_host.h"

#include <algorithm>

namespace pelmora {

NetworkLogModel::NetworkLogModel(NetworkLogModelDependencies dependencies, QObject* parent)
    : QAbstractListModel(parent),
      dependencies_(std::move(dependencies)),
      entries_(dependencies_.log.state()),
      shown_(entries_.size()) {
  listener_ = dependencies_.log.listen(
      [this](const NetworkLogLines&, const NetworkLogLines& next) { follow(next); });
}

NetworkLogModel::~NetworkLogModel() = default;

int NetworkLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_); }

QVariant NetworkLogModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const LogEntry& entry = entries_[offset_ + std::size_t(index.row())];
  switch (role) {
    case TimeRole: return formatLogTime(entry.timestamp);
    case TextRole: return escapeControlCharacters(entry.log);
    default: return {};
  }
}

QHash<int, QByteArray> NetworkLogModel::roleNames() const { return {{TimeRole, "time"}, {TextRole, "text"}}; }

// The log only appends and drops its oldest entries; anything else is shown anew.
void NetworkLogModel::follow(const NetworkLogLines& next) {
  const bool wasEmpty = shown_ == 0;
  // True when the rows left after dropping this many from the front are exactly the first lines of
  // next.
  const auto keptLinesLead = [&](std::size_t dropped) {
    const std::size_t kept = shown_ - dropped;
    if (kept > next.size()) return false;
    for (std::size_t i = 0; i < kept; ++i) {
      if (!(entries_[offset_ + dropped + i] == next[i])) return false;
    }
    return true;
  };
  // Looks for the smallest drop that fits. With a, b, c shown and b, c, d coming, 0 fails and 1
  // fits: row 0 is removed and d inserted as row 2. At shown_ nothing is kept, so the search ends
  // there at the latest.
  std::size_t dropped = 0;
  while (dropped < shown_ && !keptLinesLead(dropped)) ++dropped;
  const std::size_t kept = shown_ - dropped;
  // No shown line survives, so the rows are reset. An empty next goes to the other branch, where
  // it is a plain removal of all rows.
  if (dropped == shown_ && shown_ > 0 && !next.empty()) {
    beginResetModel();
    entries_ = next;
    offset_ = 0;
    shown_ = next.size();
    endResetModel();
  } else {
    if (dropped > 0) {
      beginRemoveRows({}, 0, int(dropped) - 1);
      // entries_ still holds the old lines; moving the offset makes data() agree with the new row
      // count before endRemoveRows lets the view read again.
      offset_ += dropped;
      shown_ = kept;
      endRemoveRows();
    }
    if (next.size() > kept) {
      beginInsertRows({}, int(kept), int(next.size()) - 1);
      entries_ = next;
      offset_ = 0;
      shown_ = next.size();
      endInsertRows();
    } else {
      // The kept rows equal next line by line, so the copy can be replaced without a row signal.
      entries_ = next;
      offset_ = 0;
    }
  }
  if (wasEmpty != (shown_ == 0)) emit emptyChanged();
}

void NetworkLogModel::copyLog() {
  // Once follow has returned, offset_ is 0 and entries_ holds just the rows shown, so the whole
  // container can be formatted.
  if (dependencies_.setClipboardText) dependencies_.setClipboardText(formatLogText(entries_));
  if (dependencies_.host.isMounted()) dependencies_.host.showNoticeSnackBar(currentTranslations().copiedToClipboard());
}

void NetworkLogModel::clearLog() { dependencies_.log.clear(); }

}  // namespace pelmora
