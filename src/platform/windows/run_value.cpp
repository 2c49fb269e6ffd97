/*
 * Quotes an executable path so that spaces do not split it, and adds the startup switch.
 */
#include "platform/windows/run_value.h"

#include <algorithm>

namespace pelmora {

std::optional<QString> autostartRunValue(const QString& executablePath) {
  const bool unsafe = std::any_of(executablePath.begin(), executablePath.end(),
                                  [](QChar c) { return c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f; });
  // An empty path passes the character check, so it needs its own test.
  if (executablePath.isEmpty() || unsafe) return std::nullopt;
  return u'"' + executablePath + QStringLiteral("\" /startup");
}

}  // namespace pelmora
