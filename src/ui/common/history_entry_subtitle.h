#pragma once

#include "l10n/app_locale.h"
#include "transfer/history/history_entry.h"

#include <QTimeZone>

#include <optional>

namespace pelmora {

// The line under a received file: "[device • ]size • date time", the date and time in
// the locale's short forms and in `zone` (the system's by default).
QString historyEntrySubtitle(const HistoryEntry& entry, const std::optional<QString>& deviceName, AppLocale locale,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace pelmora
