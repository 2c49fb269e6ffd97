#pragma once

#include <QString>

#include <optional>

namespace pelmora {

// The data of the "Run" value that starts Pelmora at login, hidden in the tray:
// "<executable>" /startup. None when the path holds `"` or a control character, which
// would end the quoted path early or break the value.
std::optional<QString> autostartRunValue(const QString& executablePath);

}  // namespace pelmora
