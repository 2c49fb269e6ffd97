#pragma once

#include "l10n/app_locale.h"
#include "transfer/history/history_entry.h"

#include <QTimeZone>

#include <optional>

namespace pelmora {

// The line under a received file: "[device • ]size • date time", the date and time in
// the locale's short forms and in `zone` (the system's when none is given).
QString historyEntrySubtitle(const HistoryEntry& entry, const std::optional<QString>& deviceName, AppLocale locale,
                             const std::optional<QTimeZone>& zone = std::nullopt);

}  // namespace pelmora
