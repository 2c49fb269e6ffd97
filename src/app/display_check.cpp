#include "app/display_check.h"

namespace pelmora {

bool hasDisplay(const QProcessEnvironment& environment, const QStringList& arguments) {
  // An explicit platform (offscreen in tests, or one the user names) decides for itself.
  if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) return true;
  if (arguments.contains(QStringLiteral("-platform"))) return true;
  return !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
         !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

}  // namespace pelmora
